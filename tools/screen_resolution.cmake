# The display resolution changes the screen's mode through X11 RandR.
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "The X11 RandR library (libxrandr-dev) is needed for the display resolution")
endif()
target_link_libraries(zam_tools PUBLIC X11::X11 X11::Xrandr)
