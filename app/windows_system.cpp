// The process table, read from the system's process list by executable name (never the
// kernel's 15-character short name, which would cut "Zanth_ALDL_Monitor").
#include "app/windows_system.h"

#include "platform/system/system.h"

// Only the current user's copies count: another user's program is no second copy of this one.
int Windows_System_Number_Of_Image_Instances_In_Process_Table(const char* image_name) {
    return Count_Processes_By_Name(image_name, "/proc", Current_User_Id());
}

int Windows_System_Is_Image_Name_In_Process_Table(const char* image_name) {
    int n = Windows_System_Number_Of_Image_Instances_In_Process_Table(image_name);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int Windows_System_Get_Process_Table() { return Print_Process_List(); }
