// The program's word decoders reach modules by plain name: this program names no decoder
// itself and is linked the way the program must be (ENABLE_EXPORTS, and the decoders' object
// pulled in with --undefined=Decode_Function_Table).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// In Decode_Function_Table order: frame positions, the Rally stream first.
TEST(Decoder_Exports, EveryDecoderIsAmongTheProgramsDynamicSymbolsInTableOrder) {
    const char* names[] = {
        "Decode_RALLY_MW2", "Decode_RALLY_STATUS", "Decode_RALLY_FUEL", "Decode_RALLY_FLAGS", "Decode_RALLY_CAL",
        "Decode_MW2",       "Decode_PROMID_MSB",   "Decode_PROMID_LSB", "Decode_IAC",         "Decode_CTS",
        "Decode_VSS",       "Decode_MAP",          "Decode_RPM",        "Decode_TPS",         "Decode_INT",
        "Decode_O2",        "Decode_MALF1",        "Decode_MALF2",      "Decode_MALF3",       "Decode_MWAF1",
        "Decode_MCUIO1",    "Decode_MCUIO2",       "Decode_VOLTS",      "Decode_BLM",         "Decode_O2_DELTA",
        "Decode_ADVANCE",   "Decode_EGR",          "Decode_IAT",        "Decode_INJ_MSB",     "Decode_INJ_LSB",
    };
    using Decoder = void (*)(unsigned char, unsigned short, void*);
    const auto* table = static_cast<const Decoder*>(dlsym(RTLD_DEFAULT, "Decode_Function_Table"));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 30; ++i) {
        void* decoder = dlsym(RTLD_DEFAULT, names[i]);
        EXPECT_NE(decoder, nullptr) << names[i];
        EXPECT_EQ(reinterpret_cast<void*>(table[i]), decoder) << names[i];
    }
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
