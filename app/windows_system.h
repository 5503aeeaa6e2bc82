// The process table: how many copies of a program run.
#pragma once

// The current user's processes whose executable's name equals image_name: the count, or -1
// when the process list cannot be read.
int Windows_System_Number_Of_Image_Instances_In_Process_Table(const char* image_name);
// 1 when at least one such process runs, 0 when none, -1 when the list cannot be read.
int Windows_System_Is_Image_Name_In_Process_Table(const char* image_name);
// Prints one line per running process on the standard output; 0, or -1.
int Windows_System_Get_Process_Table();
// The folder the process list is read from: "/proc", unless the environment variable
// ZAM_TEST_PROCESS_ROOT names another (tests that run real copies of the program point it at
// a folder of links to their own copies' /proc/<pid> folders). Tests in the process point it
// at a fake tree; null or "" goes back to the default.
void Windows_System_Set_Process_Root(const char* root);
