/*
 * Finds the running program's folder through /proc/self/exe and builds resource paths under a
 * folder. That folder is "<program folder>/resources" unless Set_Resource_Dir has chosen another.
 * The chosen folder is shared by all threads under g_resource_mutex. Resource_Path reads it
 * through Resource_Dir on each call, so a later Set_Resource_Dir takes effect for every later
 * lookup.
 */
#include "platform/utility/utility.h"

#include <climits>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_resource_mutex;
std::string g_resource_dir;  // empty: the default beside the program

}  // namespace

std::string Program_Dir() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from exactly n bytes.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // When the link cannot be read, "." (the current folder) stands in for the program's folder.
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    std::string::size_type slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::string Resource_Dir() {
    {
        // Only the read of the stored folder is locked; Program_Dir is called after the lock is
        // released.
        std::lock_guard<std::mutex> lock(g_resource_mutex);
        if (!g_resource_dir.empty()) return g_resource_dir;
    }
    return Program_Dir() + "/resources";
}

// Trailing slashes are stripped but a lone '/' is kept: "/opt/res//" becomes "/opt/res", and "/"
// stays "/". An empty text stays empty, so Resource_Dir falls back to the default.
void Set_Resource_Dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_resource_mutex);
    g_resource_dir = dir;
    while (g_resource_dir.size() > 1 && g_resource_dir.back() == '/') g_resource_dir.pop_back();
}

std::string Resource_Path(const std::string& name) {
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    if (!relative.empty() && relative.front() == '/') return relative;
    // Drops "./" again and again, together with any slashes after each one. So ".\\.\\x.txt"
    // becomes "././x.txt" and then "x.txt", and ".//img.png" becomes "img.png".
    while (relative.rfind("./", 0) == 0) {
        relative.erase(0, 2);
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    }
    std::string dir = Resource_Dir();
    if (relative.empty()) return dir;
    // Resource_Dir never returns an empty string: the stored folder is returned only when it is
    // not empty, and the default adds "/resources". So back() has a character to read, and a '/'
    // is added only when the folder does not already end in one, as "/" does.
    if (dir.back() != '/') dir += '/';
    return dir + relative;
}
