/*
 * Tests the external-module loader by loading a shared object, looking up symbols in it and
 * unloading it, checked against the dynamic linker's own view. The good module calls back into a
 * function this program exports, so a working call shows symbols resolve in both directions. A
 * reload after unload must get a different id.
 */
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Exported by this program for the good test module to resolve at load.
extern "C" __attribute__((visibility("default"))) int zam_test_host_function(int x) { return x * 10; }

namespace {

// With RTLD_NOLOAD, dlopen returns a handle only if the object is already in the process and never
// loads it. That lookup adds a reference, so it is dropped again before returning.
bool Still_Loaded(const char* path) {
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}

}  // namespace

TEST(UtilityModules, LoadResolveCallAndUnload) {
    ASSERT_FALSE(Still_Loaded(ZAM_TEST_MODULE_GOOD));
    int id = LoadExternalModule(ZAM_TEST_MODULE_GOOD);
    ASSERT_GE(id, 0) << External_Module_Error_Text();
    EXPECT_TRUE(Still_Loaded(ZAM_TEST_MODULE_GOOD));

    int status = 1;
    auto fn = reinterpret_cast<int (*)(int)>(GetExternalModuleAddr(id, "zam_test_module_function", &status));
    ASSERT_EQ(status, UTIL_SUCCESS);
    ASSERT_NE(fn, nullptr);
    // 4 * 10 = 40 from the host function, plus 1 in the module, gives 41.
    EXPECT_EQ(fn(4), 41);  // through the program's own function

    EXPECT_EQ(GetExternalModuleAddr(id, "no_such_function", &status), nullptr);
    EXPECT_EQ(status, UTIL_ERR_SYMBOL_NOT_FOUND);
    EXPECT_NE(External_Module_Error_Text().find("no_such_function"), std::string::npos);

    EXPECT_EQ(UnloadExternalModule(id), UTIL_SUCCESS);
    EXPECT_FALSE(Still_Loaded(ZAM_TEST_MODULE_GOOD));

    // The id is dead and never handed out again.
    EXPECT_EQ(UnloadExternalModule(id), UTIL_ERR_BAD_MODULE_ID);
    EXPECT_EQ(GetExternalModuleAddr(id, "zam_test_module_function", &status), nullptr);
    EXPECT_EQ(status, UTIL_ERR_BAD_MODULE_ID);
    int again = LoadExternalModule(ZAM_TEST_MODULE_GOOD);
    ASSERT_GE(again, 0);
    EXPECT_NE(again, id);
    EXPECT_EQ(UnloadExternalModule(again), UTIL_SUCCESS);
}

TEST(UtilityModules, UnresolvedSymbolFailsAtLoad) {
    EXPECT_EQ(LoadExternalModule(ZAM_TEST_MODULE_MISSING), UTIL_ERR_MODULE_LOAD);
    EXPECT_NE(External_Module_Error_Text().find("zam_test_function_nobody_defines"), std::string::npos)
        << External_Module_Error_Text();
    // A failed load must leave nothing mapped in the process.
    EXPECT_FALSE(Still_Loaded(ZAM_TEST_MODULE_MISSING));
}

TEST(UtilityModules, BadPathsAndIds) {
    EXPECT_EQ(LoadExternalModule("./no_such_module.so"), UTIL_ERR_MODULE_LOAD);
    EXPECT_FALSE(External_Module_Error_Text().empty());
    EXPECT_EQ(LoadExternalModule(nullptr), UTIL_ERR_BAD_ARGUMENT);
    EXPECT_EQ(UnloadExternalModule(-1), UTIL_ERR_BAD_MODULE_ID);
    EXPECT_EQ(UnloadExternalModule(1 << 20), UTIL_ERR_BAD_MODULE_ID);
    // The status pointer is null here, yet the bad id must still yield null.
    EXPECT_EQ(GetExternalModuleAddr(-5, "x", nullptr), nullptr);
}
