// The left Ctrl key's state, as the view last reported it.
#include "app/check_left_control.h"

#include "platform/system/system.h"

int Check_Left_Control() { return Left_Control_Held() ? 1 : 0; }
