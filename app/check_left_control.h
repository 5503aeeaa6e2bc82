// Whether the left Ctrl key is held (read while a mouse event is handled).
#pragma once

// 1 while the left Ctrl key is held down, else 0.
int Check_Left_Control();
