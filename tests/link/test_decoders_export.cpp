// The program's word decoders reach modules by plain name: this program names no decoder
// itself and is linked the way the program must be (ENABLE_EXPORTS, and the decoders' object
// pulled in with --undefined=Decode_Function_Table).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

TEST(Decoder_Exports, EveryDecoderIsAmongTheProgramsDynamicSymbols) {
    const char* names[] = {
        "Decode_RALLY_MW2", "Decode_RALLY_STATUS", "Decode_RALLY_FUEL", "Decode_RALLY_FLAGS", "Decode_RALLY_CAL",
        "Decode_MW2",       "Decode_PROMID_MSB",   "Decode_PROMID_LSB", "Decode_IAC",         "Decode_CTS",
        "Decode_VSS",       "Decode_MAP",          "Decode_RPM",        "Decode_TPS",         "Decode_INT",
        "Decode_O2",        "Decode_MALF1",        "Decode_MALF2",      "Decode_MALF3",       "Decode_MWAF1",
        "Decode_MCUIO1",    "Decode_MCUIO2",       "Decode_VOLTS",      "Decode_BLM",         "Decode_O2_DELTA",
        "Decode_ADVANCE",   "Decode_EGR",          "Decode_IAT",        "Decode_INJ_MSB",     "Decode_INJ_LSB",
        "Decode_Function_Table",
    };
    for (const char* name : names) EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST(Decoder_Exports, AModuleUsingThemLoadsAndCallsThem) {
    const std::string path = std::string(ZAM_BINARY_DIR) + "/bin/decoder_client/decoder_client.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto rpm = reinterpret_cast<double (*)(unsigned char, unsigned short)>(dlsym(module, "Decoder_Client_RPM"));
    ASSERT_NE(rpm, nullptr);
    EXPECT_EQ(rpm(7, 40), 0.0); // no tables loaded: the zero output
    dlclose(module);
}

} // namespace
