/*
 * Loads shared objects with dlopen, looks up their symbols with dlsym and unloads them with
 * dlclose, handing callers small integer ids in place of handles. The handle table and the last
 * error text are shared by every thread. Each public call holds g_module_mutex for its whole
 * length. A failing call stores a text that External_Module_Error_Text returns later; a successful
 * call leaves the previous text in place.
 */
#include "platform/utility/utility.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace {

std::mutex g_module_mutex;
std::vector<void*> g_modules;  // index = id; null once unloaded
// The text of the latest failure from any call below; a success never clears it.
std::string g_last_error;

// dlerror returns the message of the last dl* failure and clears it. When there is none, the
// caller's fallback text is stored instead.
void Remember_Error(const char* fallback) {
    const char* text = ::dlerror();
    g_last_error = text ? text : fallback;
}

// Gives null for a negative id, for an id past the table's end, and for an id whose slot
// UnloadExternalModule has cleared. Callers hold the mutex.
void* Handle_Of(int id) {
    if (id < 0 || static_cast<size_t>(id) >= g_modules.size()) return nullptr;
    return g_modules[static_cast<size_t>(id)];
}

}  // namespace

int LoadExternalModule(const char* path) {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (path == nullptr || path[0] == '\0') {
        g_last_error = "no module path was given";
        return UTIL_ERR_BAD_ARGUMENT;
    }
    ::dlerror();
    // The dlerror call just before clears any message left by an earlier dl* call, so
    // Remember_Error reads this dlopen's own text.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Remember_Error("dlopen failed");
        return UTIL_ERR_MODULE_LOAD;
    }
    g_modules.push_back(handle);
    // The id is the handle's index, and the table only grows. So the third module loaded gets id 2
    // even after ids 0 and 1 are unloaded.
    return static_cast<int>(g_modules.size() - 1);
}

void* GetExternalModuleAddr(int module_id, const char* name, int* status) {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    int result = UTIL_SUCCESS;
    void* address = nullptr;
    void* handle = Handle_Of(module_id);
    if (handle == nullptr) {
        g_last_error = "no loaded module has id " + std::to_string(module_id);
        result = UTIL_ERR_BAD_MODULE_ID;
    } else if (name == nullptr || name[0] == '\0') {
        g_last_error = "no symbol name was given";
        result = UTIL_ERR_BAD_ARGUMENT;
    } else {
        ::dlerror();
        address = ::dlsym(handle, name);
        if (address == nullptr) {
            Remember_Error("symbol not found");
            result = UTIL_ERR_SYMBOL_NOT_FOUND;
        }
    }
    if (status) *status = result;
    return address;
}

int UnloadExternalModule(int module_id) {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    void* handle = Handle_Of(module_id);
    if (handle == nullptr) {
        g_last_error = "no loaded module has id " + std::to_string(module_id);
        return UTIL_ERR_BAD_MODULE_ID;
    }
    // The slot is cleared before dlclose, so the id is invalid afterwards even when dlclose fails.
    g_modules[static_cast<size_t>(module_id)] = nullptr;
    ::dlerror();
    if (::dlclose(handle) != 0) {
        Remember_Error("dlclose failed");
        return UTIL_ERR_MODULE_UNLOAD;
    }
    return UTIL_SUCCESS;
}

// Returns a copy taken under the lock, so a failure on another thread cannot change the text while
// it is being read.
std::string External_Module_Error_Text() {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    return g_last_error;
}
