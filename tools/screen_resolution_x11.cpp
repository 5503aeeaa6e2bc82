// The display mode through X11 RandR 1.2, on a display connection of our own (opened for each
// call, so a vanished server costs nothing between calls). X errors are caught, never fatal.
#include "tools/screen_resolution.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Xlib's own error handler ends the process; while a trap is set, errors are recorded instead.
class X_Error_Trap {
public:
    // Syncing first makes the server answer every earlier request, so their errors go to the
    // previous handler and not to this trap; the shared slot is then cleared before Record takes
    // over.
    explicit X_Error_Trap(Display* display) : display_(display) {
        XSync(display_, False);
        first_error = 0;
        // Xlib has one error handler for the whole process; the one replaced here is put back by
        // the destructor.
        previous_ = XSetErrorHandler(&Record);
    }
    ~X_Error_Trap() {
        // This sync lets errors from requests made under the trap arrive while Record is still
        // installed, before the old handler returns.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    X_Error_Trap(const X_Error_Trap&) = delete;
    X_Error_Trap& operator=(const X_Error_Trap&) = delete;
    // The first error since the trap was set (after the server has answered every request).
    int Error() {
        // Without this sync, a request still in the output buffer would not have been answered
        // yet, and its error would be missed.
        XSync(display_, False);
        return first_error;
    }

private:
    // Keeps only the first error code and ignores the rest; Xlib ignores the returned value.
    static int Record(Display*, XErrorEvent* event) {
        if (first_error == 0) first_error = event->error_code;
        return 0;
    }
    // One slot is shared by every trap, and each constructor zeroes it.
    static inline int first_error = 0;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Display failure numbers of the "Error %lu: XOpenDisplay()" line.
constexpr unsigned long NO_DISPLAY_NAMED = 1;
constexpr unsigned long CONNECTION_REFUSED = 2;
constexpr unsigned long OFFSCREEN_PANELS = 3;
constexpr unsigned long WAYLAND_SESSION = 4;

// True only when the variable is set and equals value exactly.
bool Env_Is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

struct Connection {
    Display* display = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Each early return in the callers therefore still closes its connection.
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

// Opens a connection where a mode can be changed at all: 0, or -1 with the failure.
int Open(Connection* c, Screen_Read_Failure* failure) {
    // These fields describe every failure below except the RandR one, which replaces them.
    failure->display = true;
    failure->call = "XOpenDisplay()";
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    // This is a prefix match, so "offscreen" or "minimal" followed by options also counts; no
    // connection is attempted in that case.
    if (qpa && (std::strncmp(qpa, "offscreen", 9) == 0 || std::strncmp(qpa, "minimal", 7) == 0)) {
        failure->error = OFFSCREEN_PANELS;
        return -1;
    }
    if (Env_Is("XDG_SESSION_TYPE", "wayland")) {
        failure->error = WAYLAND_SESSION;
        return -1;
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        failure->error = NO_DISPLAY_NAMED;
        return -1;
    }
    c->display = XOpenDisplay(name);
    if (!c->display) {
        failure->error = CONNECTION_REFUSED;
        return -1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // CRTCs, outputs and XRRGetScreenResourcesCurrent need RandR 1.2. For example, 1.1 fails
    // because its minor is below 2, while 2.0 passes. failure->error is left as the caller had it.
    if (!XRRQueryExtension(c->display, &event_base, &error_base) || !XRRQueryVersion(c->display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 2)) {
        failure->display = false;
        failure->call = "XRRQueryVersion()";
        return -1;
    }
    return 0;
}

struct Resources {
    XRRScreenResources* res = nullptr;
    // The Current variant returns the configuration the server already knows, without making it
    // probe the outputs again.
    explicit Resources(Display* d) : res(XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d))) {}
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources() {
        if (res) XRRFreeScreenResources(res);
    }
};

struct Crtc_Info {
    XRRCrtcInfo* info = nullptr;
    Crtc_Info(Display* d, XRRScreenResources* res, RRCrtc crtc) : info(XRRGetCrtcInfo(d, res, crtc)) {}
    Crtc_Info(const Crtc_Info&) = delete;
    Crtc_Info& operator=(const Crtc_Info&) = delete;
    ~Crtc_Info() {
        if (info) XRRFreeCrtcInfo(info);
    }
};

// Only the 90 and 270 bits matter: with 0, 180 or a reflection, a mode keeps the width and height
// the CRTC shows.
bool Sideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// For example, a 148500000 dot clock over totals of 2200 by 1125 (2475000 dots a frame) gives 60
// Hz. A zero total gives 0 instead of dividing by zero.
double Refresh_Of(const XRRModeInfo& m) {
    double dots = static_cast<double>(m.hTotal) * m.vTotal;
    return dots > 0 ? m.dotClock / dots : 0.0;
}

// A linear search of the resources' mode list; null when the id is not in it.
const XRRModeInfo* Mode_Info(XRRScreenResources* res, RRMode id) {
    for (int i = 0; i < res->nmode; ++i)
        if (res->modes[i].id == id) return &res->modes[i];
    return nullptr;
}

class X11_Backend final : public Screen_Mode_Backend {
public:
    int Read_Mode(int* width, int* height, Screen_Read_Failure* failure) override {
        // Cleared first, so after a failed read Make_Plan and Current_Size return -1 until a read
        // succeeds.
        kept_ = {};
        Connection c;
        if (Open(&c, failure) != 0) return -1;
        failure->display = false;
        X_Error_Trap trap(c.display);
        Resources r(c.display);
        if (!r.res) {
            failure->call = "XRRGetScreenResourcesCurrent()";
            return -1;
        }
        // The primary output, else the first connected output that shows something.
        std::vector<RROutput> candidates;
        RROutput primary = XRRGetOutputPrimary(c.display, DefaultRootWindow(c.display));
        if (primary != None) candidates.push_back(primary);
        // The primary can appear again in this list, but the first usable candidate returns, so a
        // repeat costs at most one more query.
        candidates.insert(candidates.end(), r.res->outputs, r.res->outputs + r.res->noutput);
        for (RROutput output : candidates) {
            XRROutputInfo* info = XRRGetOutputInfo(c.display, r.res, output);
            if (!info) continue;
            bool usable = info->connection == RR_Connected && info->crtc != None;
            bool xwayland = std::strncmp(info->name, "XWAYLAND", 8) == 0;
            // Only the CRTC id outlives info, which is freed before the checks below.
            RRCrtc crtc = info->crtc;
            XRRFreeOutputInfo(info);
            if (!usable) continue;
            if (xwayland) {
                // Modes of an XWayland output are only emulated for its own clients.
                failure->display = true;
                failure->call = "XOpenDisplay()";
                failure->error = WAYLAND_SESSION;
                return -1;
            }
            Crtc_Info crtc_info(c.display, r.res, crtc);
            // A CRTC whose mode is None is switched off.
            if (!crtc_info.info || crtc_info.info->mode == None) {
                failure->call = "XRRGetCrtcInfo()";
                return -1;
            }
            // If the mode is missing from the list, refresh stays 0, so Make_Plan's
            // nearest-refresh choice then favours the lowest refresh of the asked size.
            const XRRModeInfo* mode = Mode_Info(r.res, crtc_info.info->mode);
            kept_.read = true;
            kept_.output = output;
            kept_.crtc = crtc;
            kept_.mode = crtc_info.info->mode;
            kept_.rotation = crtc_info.info->rotation;
            kept_.x = crtc_info.info->x;
            kept_.y = crtc_info.info->y;
            kept_.refresh = mode ? Refresh_Of(*mode) : 0.0;
            *width = static_cast<int>(crtc_info.info->width);
            *height = static_cast<int>(crtc_info.info->height);
            // One sync checks every request of this read. On an error the kept state is dropped
            // again, although the sizes have already been written.
            if (trap.Error() != 0) {
                kept_ = {};
                failure->call = "XRRGetCrtcInfo()";
                return -1;
            }
            return 0;
        }
        failure->call = "XRRGetOutputInfo()";
        return -1;
    }

    int Test_Mode(int width, int height) override {
        Plan plan;
        // Runs the same checks as Set_Mode and also asks the server's size range, but changes
        // nothing. The plan's connection closes on return, which is 0, -1, -2 or -5.
        return Make_Plan(width, height, true, &plan);
    }

    int Set_Mode(int width, int height) override {
        if (width < 1 || height < 1) return -5;
        // The screen's size limits are the server's to enforce here: a refusal is an X error,
        // caught like any other.
        Plan plan;
        // The screen range is not asked here; Make_Plan returns before that check.
        int status = Make_Plan(width, height, false, &plan);
        if (status != 0) return status;
        // This is the connection and resources snapshot Make_Plan picked the mode from, so
        // plan.mode and kept_.crtc are applied against the same snapshot.
        Display* d = plan.connection.display;
        Window root = DefaultRootWindow(d);
        int screen = DefaultScreen(d);
        // The size before the change is also the size restored when the mode change fails.
        int now_w = DisplayWidth(d, screen), now_h = DisplayHeight(d, screen);
        int mm_w = DisplayWidthMM(d, screen), mm_h = DisplayHeightMM(d, screen);
        auto Resize = [&](int w, int h) {
            // Keep the screen's dots per millimetre.
            int wmm = now_w > 0 ? static_cast<int>(std::lround(static_cast<double>(w) * mm_w / now_w)) : mm_w;
            int hmm = now_h > 0 ? static_cast<int>(std::lround(static_cast<double>(h) * mm_h / now_h)) : mm_h;
            XRRSetScreenSize(d, root, w, h, std::max(wmm, 1), std::max(hmm, 1));
        };
        X_Error_Trap trap(d);
        // The grab keeps other clients from reconfiguring between these steps until XUngrabServer.
        XGrabServer(d);
        // The screen grows before the CRTC takes the new mode and shrinks after it.
        int grow_w = std::max(now_w, plan.screen_width), grow_h = std::max(now_h, plan.screen_height);
        if (grow_w != now_w || grow_h != now_h) Resize(grow_w, grow_h);
        // Read again under the grab for the CRTC's current outputs; the new configuration keeps
        // them, with the kept position and rotation.
        Crtc_Info crtc(d, plan.resources->res, kept_.crtc);
        Status set = RRSetConfigFailed;
        // An X error from the growing resize skips the mode change, and set stays failed.
        if (crtc.info && trap.Error() == 0)
            set = XRRSetCrtcConfig(d, plan.resources->res, kept_.crtc, CurrentTime, kept_.x, kept_.y, plan.mode,
                                   kept_.rotation, crtc.info->outputs, crtc.info->noutput);
        if (set == RRSetConfigSuccess) {
            if (plan.screen_width != grow_w || plan.screen_height != grow_h)
                Resize(plan.screen_width, plan.screen_height);
        } else if (grow_w != now_w || grow_h != now_h) {
            // Undoes only a growth; when nothing grew, there is nothing to undo.
            Resize(now_w, now_h);
        }
        XUngrabServer(d);
        int error = trap.Error();
        // The timestamp results give -3 and are checked before the trapped error, so they win even
        // when an X error also came.
        if (set == RRSetConfigInvalidConfigTime || set == RRSetConfigInvalidTime) return -3;
        if (set != RRSetConfigSuccess || error != 0) return -1;
        // Later plans prefer this mode; kept_.refresh still holds the value from the read.
        kept_.mode = plan.mode;
        return 0;
    }

    int Current_Size(int* width, int* height) override {
        // Looks up the kept CRTC on a fresh connection; the reason for an Open failure is
        // discarded.
        if (!kept_.read) return -1;
        Connection c;
        Screen_Read_Failure failure;
        if (Open(&c, &failure) != 0) return -1;
        X_Error_Trap trap(c.display);
        Resources r(c.display);
        if (!r.res) return -1;
        Crtc_Info crtc(c.display, r.res, kept_.crtc);
        if (!crtc.info || trap.Error() != 0) return -1;
        *width = static_cast<int>(crtc.info->width);
        *height = static_cast<int>(crtc.info->height);
        return 0;
    }

private:
    // State from the last successful Read_Mode, which Make_Plan and Set_Mode start from.
    struct Kept {
        bool read = false;
        RROutput output = None;
        RRCrtc crtc = None;
        RRMode mode = None;
        Rotation rotation = RR_Rotate_0;
        int x = 0;
        int y = 0;
        double refresh = 0.0;
    };

    // How a size would be applied: the mode, and the screen that holds every CRTC then.
    struct Plan {
        // Declared before resources, so it is destroyed after them and the resources are freed
        // while the display is still open.
        Connection connection;
        // Held by pointer because Resources can be neither copied nor moved, yet it is made only
        // after the connection has opened.
        std::unique_ptr<Resources> resources;
        RRMode mode = None;
        int screen_width = 0;
        int screen_height = 0;
    };

    // With check_screen, a screen that would not fit the server's size range refuses the mode.
    int Make_Plan(int width, int height, bool check_screen, Plan* plan) {
        if (!kept_.read) return -1;
        if (width < 1 || height < 1) return -5;
        Screen_Read_Failure failure;
        if (Open(&plan->connection, &failure) != 0) return -1;
        Display* d = plan->connection.display;
        X_Error_Trap trap(d);
        plan->resources = std::make_unique<Resources>(d);
        XRRScreenResources* res = plan->resources->res;
        if (!res) return -1;
        XRROutputInfo* output = XRRGetOutputInfo(d, res, kept_.output);
        if (!output) return -1;
        // A mode of the output at that size: the kept one itself, else the nearest refresh.
        int mode_w = Sideways(kept_.rotation) ? height : width;
        int mode_h = Sideways(kept_.rotation) ? width : height;
        double best = 0;
        for (int i = 0; i < output->nmode; ++i) {
            const XRRModeInfo* m = Mode_Info(res, output->modes[i]);
            if (!m || static_cast<int>(m->width) != mode_w || static_cast<int>(m->height) != mode_h) continue;
            double distance = std::fabs(Refresh_Of(*m) - kept_.refresh);
            // A distance of -1 beats every real distance, so the kept mode wins whenever it has
            // the size. Otherwise equal distances keep the earlier mode.
            if (m->id == kept_.mode) distance = -1;
            // The first matching mode is taken whatever its distance, which also sets best.
            if (plan->mode == None || distance < best) {
                plan->mode = m->id;
                best = distance;
            }
        }
        XRRFreeOutputInfo(output);
        // -2 means the output has no mode of that size.
        if (plan->mode == None) return -2;
        // The screen must hold every active CRTC, this one at its new size.
        plan->screen_width = kept_.x + width;
        plan->screen_height = kept_.y + height;
        for (int i = 0; i < res->ncrtc; ++i) {
            // Skipped so that this CRTC's old size does not count.
            if (res->crtcs[i] == kept_.crtc) continue;
            Crtc_Info other(d, res, res->crtcs[i]);
            if (!other.info || other.info->mode == None) continue;
            plan->screen_width = std::max(plan->screen_width, other.info->x + static_cast<int>(other.info->width));
            plan->screen_height = std::max(plan->screen_height, other.info->y + static_cast<int>(other.info->height));
        }
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        // Set_Mode returns here and leaves the range to the server.
        if (!check_screen) return trap.Error() == 0 ? 0 : -1;
        if (!XRRGetScreenSizeRange(d, DefaultRootWindow(d), &min_w, &min_h, &max_w, &max_h)) return -1;
        // Like a missing mode, a screen outside the server's range is reported as -2.
        if (plan->screen_width < min_w || plan->screen_height < min_h || plan->screen_width > max_w ||
            plan->screen_height > max_h)
            return -2;
        return trap.Error() == 0 ? 0 : -1;
    }

    Kept kept_;
};

} // namespace

Screen_Mode_Backend& X11_Screen_Mode_Backend() {
    // One backend serves the whole program, so its kept state lasts between calls; C++ initializes
    // it once, on the first call, even if calls come from several threads.
    static X11_Backend backend;
    return backend;
}
