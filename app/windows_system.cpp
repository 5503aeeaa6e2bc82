// The process table, read from /proc by executable name (never the kernel's 15-character
// short name, which would cut "Zanth_ALDL_Monitor").
#include "app/windows_system.h"

#include "platform/system/system.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

// The tests that run real copies of the program point this at a folder holding only their own
// copies' process folders, so that what else runs on the machine never counts.
constexpr const char* TEST_PROCESS_ROOT_VARIABLE = "ZAM_TEST_PROCESS_ROOT";

std::string Default_Process_Root() {
    const char* root = std::getenv(TEST_PROCESS_ROOT_VARIABLE);
    return root && *root ? root : "/proc";
}

std::string proc_root = Default_Process_Root();

} // namespace

void Windows_System_Set_Process_Root(const char* root) { proc_root = root && *root ? root : Default_Process_Root(); }

// Only the current user's copies count: another user's program is no second copy of this one.
int Windows_System_Number_Of_Image_Instances_In_Process_Table(const char* image_name) {
    return Count_Processes_By_Name(image_name, proc_root.c_str(), static_cast<long>(getuid()));
}

int Windows_System_Is_Image_Name_In_Process_Table(const char* image_name) {
    int n = Windows_System_Number_Of_Image_Instances_In_Process_Table(image_name);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int Windows_System_Get_Process_Table() {
    DIR* dir = opendir(proc_root.c_str());
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        char target[4096];
        ssize_t n = readlink((proc_root + "/" + pid + "/exe").c_str(), target, sizeof target - 1);
        std::string name = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("Process (%s) %s\n", pid.c_str(), name.c_str());
    }
    closedir(dir);
    return 0;
}
