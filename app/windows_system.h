// The process table: how many copies of a program run.
#pragma once

// The current user's processes whose executable's name equals image_name: the count, or -1
// when the process list cannot be read.
int Windows_System_Number_Of_Image_Instances_In_Process_Table(const char* image_name);
// 1 when at least one such process runs, 0 when none, -1 when the list cannot be read.
int Windows_System_Is_Image_Name_In_Process_Table(const char* image_name);
// Prints one line per running process on the standard output; 0, or -1.
int Windows_System_Get_Process_Table();
