/*
 * Keeps the left Control key's state in one atomic flag, so any thread may set or read it.
 */
#include "platform/system/system.h"

#include <atomic>

namespace {

std::atomic<bool> g_left_control{false};

}  // namespace

void Set_Left_Control_Held(bool held) { g_left_control.store(held); }

bool Left_Control_Held() { return g_left_control.load(); }
