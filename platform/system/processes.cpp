#include "platform/system/system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Base_Name(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's file name of one process, "" when it cannot be told.
std::string Image_Name(const std::string& process_dir) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink((process_dir + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        std::string target(buf, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        return Base_Name(target);
    }
    // Another user's process (EACCES), or a fake tree: argv[0] tells the
    // name the program was started under. Kernel threads and zombies have
    // an empty command line and so no name.
    std::ifstream cmdline(process_dir + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    return Base_Name(argv0);
}

// Whether a /proc entry is a process: its name is all digits.
bool Is_Process_Entry(const char* d) {
    return *d && std::all_of(d, d + std::char_traits<char>::length(d),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string Own_Image_Name() { return Image_Name("/proc/self"); }

long Current_User_Id() { return static_cast<long>(::getuid()); }

int Print_Process_List(const char* proc_root) {
    if (proc_root == nullptr) return -1;
    DIR* dir = ::opendir(proc_root);
    if (dir == nullptr) return -1;
    while (dirent* entry = ::readdir(dir)) {
        if (!Is_Process_Entry(entry->d_name)) continue;
        std::string name = Image_Name(std::string(proc_root) + "/" + entry->d_name);
        std::printf("Process (%s) %s\n", entry->d_name, name.c_str());
    }
    ::closedir(dir);
    return 0;
}

int Count_Processes_By_Name(const char* name, const char* proc_root, long owner_uid) {
    if (name == nullptr || proc_root == nullptr) return -1;
    if (name[0] == '\0') return 0;  // no executable has an empty name
    DIR* dir = ::opendir(proc_root);
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* d = entry->d_name;
        if (!Is_Process_Entry(d)) continue;
        std::string process_dir = std::string(proc_root) + "/" + d;
        if (owner_uid >= 0) {
            struct stat st {};
            if (::stat(process_dir.c_str(), &st) != 0 || static_cast<long>(st.st_uid) != owner_uid) continue;
        }
        if (Image_Name(process_dir) == name) ++count;
    }
    ::closedir(dir);
    return count;
}
