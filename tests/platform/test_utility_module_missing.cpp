// A module for the loader tests: it needs a function nobody defines, so
// loading it with every symbol resolved at once must fail.
extern "C" int zam_test_function_nobody_defines(int x);

extern "C" __attribute__((visibility("default"))) int zam_test_module_function(int x) {
    return zam_test_function_nobody_defines(x);
}
