// A new display mode on an X server's first output, as a user's `xrandr --newmode` and
// `--addmode` make one (Xvfb starts with its one mode only). Include it after gtest and Qt:
// Xlib's macros name their identifiers too.
#pragma once

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Makes a mode of that size and adds it to the first output; the mode, or None. The server may
// still refuse it with an X error, once the request reaches it.
inline RRMode Add_Output_Mode(Display* d, int width, int height) {
    Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return None;
    if (res->noutput < 1) {
        XRRFreeScreenResources(res);
        return None;
    }
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
    XRRModeInfo* info = XRRAllocModeInfo(name.c_str(), static_cast<int>(name.size()));
    info->width = static_cast<unsigned>(width);
    info->height = static_cast<unsigned>(height);
    info->dotClock = 65000000;
    info->hTotal = static_cast<unsigned>(width + 320);
    info->vTotal = static_cast<unsigned>(height + 38);
    const RRMode mode = XRRCreateMode(d, root, info);
    XRRFreeModeInfo(info);
    XRRAddOutputMode(d, res->outputs[0], mode);
    XRRFreeScreenResources(res);
    return mode;
}
