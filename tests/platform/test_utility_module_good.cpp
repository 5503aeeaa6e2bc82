// A module for the loader tests: it needs a function of the program that
// loads it, resolved when it is loaded.
extern "C" int zam_test_host_function(int x);

extern "C" __attribute__((visibility("default"))) int zam_test_module_function(int x) {
    return zam_test_host_function(x) + 1;
}
