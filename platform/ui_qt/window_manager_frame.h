// The frame a window manager puts around a top-level window (its title bar and borders), which
// the panels' fit on the screen leaves room for.
#pragma once

#include <QMargins>

// Asked of the window manager on X11 (`_NET_REQUEST_FRAME_EXTENTS`, for a window never shown,
// on a connection of its own, waiting up to 1 s): none where no window manager runs; a usual
// frame where it does not answer or the platform cannot ask. Call once the Qt application runs.
QMargins Window_Manager_Frame();
