#include "platform/utility/utility.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Origin() {
    static const Clock::time_point origin = Clock::now();
    return origin;
}

// Fixes the origin while the program starts rather than at the first call.
const Clock::time_point g_origin_at_start = Origin();

}  // namespace

void Delay(double seconds) {
    if (!(seconds > 0.0)) return;  // also rejects NaN
    // Cap absurd values so the duration conversion cannot overflow.
    if (seconds > 1e9) seconds = 1e9;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Timer() {
    return std::chrono::duration<double>(Clock::now() - Origin()).count();
}
