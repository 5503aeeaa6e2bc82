// The word decoders on the shipped modules' tables: values per family, the zero outputs, the
// bytes they must leave alone, and a module calling them by plain name.
#include "link/decoders.h"

#include "test_readout_texts_fixture.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Any byte still equal to FILL after a decoder call counts as unwritten. FILL is not zero, so a
// byte a zero output clears never passes as untouched.
constexpr uint8_t FILL = 0xA5;

// A record filled with FILL, so bytes a decoder must not touch can be checked.
template <class Record> Record Filled() {
    // Every byte starts as FILL, so a double field reads as non-zero garbage. A field the test
    // expects to be 0.0 must therefore have been written by the decoder.
    Record r;
    std::memset(&r, FILL, sizeof r);
    return r;
}

// Checks the half-open byte range [from, to): Untouched(&t, 4, 8) looks at bytes 4 to 7. An empty
// range (from >= to) gives true.
bool Untouched(const void* record, size_t from, size_t to) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != FILL) return false;
    return true;
}

// Returns a reference into the loaded test table, so a test can change a word's scale in place
// before calling its decoder.
ECM_Data_Entry& Test_Entry(int i) { return ECM_Data_Table_Entries(Test_Data_Table.load())[i]; }

class Decoders : public ECM_Module_Fixture {
protected:
    void SetUp() override {
        ECM_Module_Fixture::SetUp();
        // Each test starts from the 25-word model's tables. ShortTestTableEndsAtItsOwnWordCount
        // loads another model over it.
        Load_Model(MODEL_V6_25_WORDS);
    }
    static double Scaled_Double(Decoder_Function f, uint8_t entry, uint16_t raw) {
        // Starts at -1.0, so a decoder that writes nothing shows as -1 rather than passing a check
        // for 0.
        double v = -1.0;
        f(entry, raw, &v);
        return v;
    }
    static int Scaled_Byte(Decoder_Function f, uint8_t entry, uint16_t raw) {
        // Starts at 0x5A for the same reason. Only one byte is read back through the uint8_t.
        uint8_t v = 0x5A;
        f(entry, raw, &v);
        return v;
    }
};

TEST_F(Decoders, ScaledValues) {
    EXPECT_EQ(Scaled_Double(Decode_RPM, WORD_RPM, 40), 1000.0);           // scale 25
    EXPECT_EQ(Scaled_Double(Decode_VOLTS, WORD_VOLTS, 141), 141 * 0.1);   // scale 0.1
    EXPECT_EQ(Scaled_Double(Decode_RALLY_FUEL, WORD_RALLY_FUEL, 0x1AB), 427.0);
    EXPECT_EQ(Scaled_Byte(Decode_RALLY_CAL, WORD_RALLY_CAL, 0x1AB), 0xAB); // low byte of 427
    EXPECT_EQ(Scaled_Byte(Decode_INT, WORD_INT, 0x080), 0x80);

    Decoded_O2 o2 = Filled<Decoded_O2>();
    Decode_O2(WORD_O2, 0x0C8, &o2);
    EXPECT_EQ(o2.value, -56.0);
    EXPECT_EQ(o2.spare[0], 0.0);
    EXPECT_EQ(o2.spare[2], 0.0);

    uint16_t delta = 0;
    Decode_O2_DELTA(WORD_O2_DELTA, 300, &delta);
    EXPECT_EQ(delta, 300);

    Decoded_Advance advance = Filled<Decoded_Advance>();
    advance.offset = 10.0;
    Decode_ADVANCE(WORD_ADVANCE, 128, &advance);
    EXPECT_EQ(advance.advance, 45.0); // 90/256 per count
    // The total is the decoded advance plus the caller's offset: 45 + 10 = 55, while the offset
    // itself is left as given.
    EXPECT_EQ(advance.total, 55.0);
    EXPECT_EQ(advance.offset, 10.0);
}

TEST_F(Decoders, TruncationOutOfRangeGivesZero) {
    Test_Entry(WORD_INT).scale = 1000.0; // 255000 does not fit 16 bits
    // 255 × 1000 is out of range and gives 0 rather than wrapped bits.
    EXPECT_EQ(Scaled_Byte(Decode_INT, WORD_INT, 255), 0);
    Test_Entry(WORD_INT).scale = -1.0; // -5: a signed 16-bit value, low byte 0xFB
    EXPECT_EQ(Scaled_Byte(Decode_INT, WORD_INT, 5), 0xFB);
    Test_Entry(WORD_INT).scale = std::numeric_limits<double>::quiet_NaN();
    // A NaN scale gives 0 as well.
    EXPECT_EQ(Scaled_Byte(Decode_INT, WORD_INT, 5), 0);
    Test_Entry(WORD_O2_DELTA).scale = 1e10;
    uint16_t delta = 7;
    Decode_O2_DELTA(WORD_O2_DELTA, 511, &delta);
    // 511 × 1e10 is out of range, so the 7 already held is overwritten with 0.
    EXPECT_EQ(delta, 0);
    Test_Entry(WORD_O2_DELTA).scale = 1000.0; // 70000: the low 16 bits
    Decode_O2_DELTA(WORD_O2_DELTA, 70, &delta);
    // 70 × 1000 = 70000 lies just above 65535 yet is kept as 70000 − 65536 = 4464, so the zero
    // case above comes from a wider range than 16 bits.
    EXPECT_EQ(delta, 70000 & 0xFFFF);
}

TEST_F(Decoders, TemperatureInTheUnitsAsked) {
    Test_Entry(WORD_CTS).scale = 1.0;
    for (int units : {UNITS_METRIC, UNITS_IMPERIAL}) {
        Decoded_Temperature t = Filled<Decoded_Temperature>();
        t.units = units;
        // With scale 1 the raw 212 comes out unchanged for imperial and as 100 for metric, as 212
        // °F is 100 °C.
        Decode_CTS(WORD_CTS, 212, &t);
        EXPECT_EQ(t.value, units == UNITS_METRIC ? 100.0 : 212.0);
        EXPECT_EQ(t.spare, 0.0);
        EXPECT_EQ(t.units, units);
        EXPECT_TRUE(Untouched(&t, 4, 8)) << "padding";
    }
}

TEST_F(Decoders, RecordsWriteOnlyTheirOwnFields) {
    Decoded_Speed speed = Filled<Decoded_Speed>();
    speed.factor = 3.0;
    Decode_VSS(WORD_VSS, 62, &speed);
    EXPECT_EQ(speed.speed, 62.0);
    // The product field is cleared, not computed from the factor 3.0 the caller set.
    EXPECT_EQ(speed.factor_product, 0.0);
    EXPECT_EQ(speed.factor, 3.0);
    EXPECT_TRUE(Untouched(&speed, 0, 8)) << "units and padding";

    Decoded_Pressure pressure = Filled<Decoded_Pressure>();
    Decode_MAP(WORD_MAP, 128, &pressure);
    EXPECT_EQ(pressure.value, 2.5); // 5/256 per count
    for (double spare : pressure.spare) EXPECT_EQ(spare, 0.0);
    EXPECT_TRUE(Untouched(&pressure, 0, 8));

    Decoded_Throttle throttle = Filled<Decoded_Throttle>();
    Decode_TPS(WORD_TPS, 128, &throttle);
    EXPECT_EQ(throttle.value, 50.0);
    EXPECT_EQ(throttle.spare, 0.0);

    Decoded_Shift_Flags shift = Filled<Decoded_Shift_Flags>();
    shift.transmission = 4;
    Decode_MCUIO2(WORD_MCUIO2, 0, &shift);
    EXPECT_EQ(shift.transmission, 4);
    // The text is 64 spaces and its terminating NUL. Every byte from the one after that NUL to the
    // end must keep FILL.
    EXPECT_EQ(std::string(shift.text), std::string(64, ' '));
    EXPECT_TRUE(Untouched(&shift, offsetof(Decoded_Shift_Flags, text) + 65, sizeof shift));
}

TEST_F(Decoders, FlagTexts) {
    Decoded_Flags_Text flags = Filled<Decoded_Flags_Text>();
    // Bits 0, 2, 5 and 7 of the low byte each add a name in their own column.
    Decode_MW2(WORD_MW2, 0x1A5, &flags); // bit 8 is no flag
    EXPECT_STREQ(flags.text, " OLDAF           ALDLPOS                 REFPLS          VSSPLS ");
    Decode_RALLY_FLAGS(WORD_RALLY_FLAGS, 0x081, &flags); // first_flag 16: the third Rally group
    // The same record is reused, so this text fully replaces the four names written before.
    EXPECT_STREQ(flags.text, " NOREF12                                                 VSS24  ");

    const std::string upshift = std::string(40, ' ') + " UPSHIFT" + std::string(16, ' ');
    const std::string tcc = std::string(40, ' ') + " TCC    " + std::string(16, ' ');
    for (int transmission : {1, 2, 3, 4}) {
        Decoded_Shift_Flags shift = Filled<Decoded_Shift_Flags>();
        shift.transmission = transmission;
        // Bit 2 reads UPSHIFT for transmissions 1 to 3 and TCC for 4, in the same column.
        Decode_MCUIO2(WORD_MCUIO2, 0x04, &shift);
        EXPECT_EQ(std::string(shift.text), transmission == 4 ? tcc : upshift) << transmission;
    }
}

TEST_F(Decoders, AFlagNameTooLongForTheRecordIsCut) {
    char long_name[] = "A_FLAG_NAME_FAR_LONGER_THAN_THE_SEVEN_CHARACTERS_A_COLUMN_HOLDS_0123456789";
    ECM_Flag_Entry* flags = Test_Flag_Table.load();
    char* old_name = flags[7].name;
    flags[7].name = long_name;
    struct {
        Decoded_Flags_Text record;
        unsigned char guard[16];
    } out;
    std::memset(&out, FILL, sizeof out);
    Decode_MW2(WORD_MW2, 0x81, &out.record);
    // Put back before any check, so a failing expectation cannot leave the table pointing at this
    // local array.
    flags[7].name = old_name;
    // Bits 0 and 7 are both set, yet the text holds only the leading space and the long name's
    // first 63 characters: the overlong name fills the whole record.
    EXPECT_EQ(std::string(out.record.text), std::string(" ") + std::string(long_name, 63));
    EXPECT_TRUE(Untouched(&out, sizeof out.record, sizeof out));
}

TEST_F(Decoders, BytePairsJoinTheHighByteKeptBefore) {
    uint16_t id = 0;
    // The high-byte decoder takes no output. It keeps the low byte 0x12 of its raw word for the
    // next low-byte call, which gives 0x12 << 8 | 0x34 = 0x1234.
    Decode_PROMID_MSB(WORD_PROMID_MSB, 0x112, nullptr);
    Decode_PROMID_LSB(WORD_PROMID_LSB, 0x034, &id);
    EXPECT_EQ(id, 0x1234);
    Decode_PROMID_LSB(WORD_PROMID_LSB, 0x056, &id); // the last high byte again
    EXPECT_EQ(id, 0x1256);

    double pulse = 0.0;
    Decode_INJ_MSB(WORD_INJ_MSB, 0x001, nullptr);
    Decode_INJ_LSB(WORD_INJ_LSB, 0x000, &pulse);
    // 0x01 << 8 | 0x00 = 256 counts.
    EXPECT_DOUBLE_EQ(pulse, 256 / 65.536); // the module's scale: 65.536 counts per ms
    Test_Entry(WORD_INJ_LSB).scale = 0.001;
    Decode_INJ_LSB(WORD_INJ_LSB, 0x000, &pulse);
    // The joined counts are multiplied by the entry's scale: 256 × 0.001 = 0.256.
    EXPECT_DOUBLE_EQ(pulse, 0.256);

    // An invalid high-byte entry clears its holder.
    Decode_INJ_MSB(ECM_TEST_WORDS, 0x0FF, nullptr);
    Decode_INJ_LSB(WORD_INJ_LSB, 0x002, &pulse);
    // With the held byte cleared, 0x002 alone gives 2 × 0.001.
    EXPECT_DOUBLE_EQ(pulse, 0.002);
}

// Each decoder called with an entry equal to its table's word count, and again with no tables.
void Expect_Zero_Outputs(uint8_t rally_entry, uint8_t test_entry) {
    for (int d = 0; d < ECM_DECODER_COUNT; ++d) {
        SCOPED_TRACE(d);
        // Decoders below ECM_RALLY_WORDS read the Rally table and get rally_entry; the rest read
        // the Test table.
        const uint8_t entry = d < ECM_RALLY_WORDS ? rally_entry : test_entry;
        // 128 bytes is larger than any record checked below, so bytes past a record's end stay
        // FILL and are checked too.
        unsigned char record[128];
        std::memset(record, FILL, sizeof record);
        Decode_Function_Table[d](entry, 0x0AB, record);
        switch (d) {
        case 0: case 1: case 3: case 5: case 16: case 17: case 18: case 19: case 20:
            EXPECT_EQ(record[0], '\0'); // the empty text
            break;
        case 21: EXPECT_EQ(record[4], '\0'); break;
        case 2: case 8: case 12: case 22: case 26: case 29: {
            double v;
            std::memcpy(&v, record, sizeof v);
            EXPECT_EQ(v, 0.0);
            EXPECT_TRUE(Untouched(record, 8, sizeof record));
            break;
        }
        case 4: case 14: case 23:
            EXPECT_EQ(record[0], 0);
            EXPECT_TRUE(Untouched(record, 1, sizeof record));
            break;
        case 7: case 24:
            EXPECT_EQ(record[0] | record[1], 0);
            EXPECT_TRUE(Untouched(record, 2, sizeof record));
            break;
        // These two decoders leave every byte alone.
        case 6: case 28: EXPECT_TRUE(Untouched(record, 0, sizeof record)); break;
        case 9: case 27: // temperature: offsets 8 and 16
            EXPECT_TRUE(Untouched(record, 0, 8));
            for (int i = 8; i < 24; ++i) EXPECT_EQ(record[i], 0) << i;
            EXPECT_TRUE(Untouched(record, 24, sizeof record));
            break;
        case 10: // speed: offsets 16 and 24
            EXPECT_TRUE(Untouched(record, 0, 16));
            for (int i = 16; i < 32; ++i) EXPECT_EQ(record[i], 0) << i;
            break;
        case 11: // pressure: offsets 8 to 39
            EXPECT_TRUE(Untouched(record, 0, 8));
            for (int i = 8; i < 40; ++i) EXPECT_EQ(record[i], 0) << i;
            EXPECT_TRUE(Untouched(record, 40, sizeof record));
            break;
        case 13: // throttle: 16 bytes
        case 15: // O2: 32 bytes
        case 25: { // advance: advance and total, the offset is input
            const int zeroed = d == 13 ? 16 : d == 15 ? 32 : 16;
            for (int i = 0; i < zeroed; ++i) EXPECT_EQ(record[i], 0) << i;
            EXPECT_TRUE(Untouched(record, zeroed, sizeof record));
            break;
        }
        // Any decoder index not listed fails here, so a new decoder must get its own zero-output
        // check.
        default: ADD_FAILURE() << "decoder " << d << " not checked";
        }
    }
}

// An entry equal to a table's word count is one past its last valid entry.
TEST_F(Decoders, AnEntryBeyondTheTableGivesTheZeroOutput) { Expect_Zero_Outputs(ECM_RALLY_WORDS, ECM_TEST_WORDS); }

TEST_F(Decoders, NoTablesGiveTheZeroOutput) {
    // With the tables unloaded, even entry 0 must give the zero output.
    ASSERT_EQ(Unload_ECM_DLL(), 0);
    Expect_Zero_Outputs(0, 0);
}

TEST_F(Decoders, ShortTestTableEndsAtItsOwnWordCount) {
    Load_Model(MODEL_L4_20_WORDS);
    double v = -1.0;
    Decode_EGR(WORD_EGR, 100, &v); // entry 21 of a 20-word table
    EXPECT_EQ(v, 0.0);
}

TEST_F(Decoders, AModuleCallsThemByPlainName) {
    const std::string path = std::string(ZAM_BINARY_DIR) + "/bin/decoder_client/decoder_client.so";
    // RTLD_NOW resolves every symbol at load, so a decoder name the module uses that is not
    // exported by this program makes dlopen fail.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto rpm = reinterpret_cast<double (*)(uint8_t, uint16_t)>(dlsym(module, "Decoder_Client_RPM"));
    auto table = reinterpret_cast<const Decoder_Function* (*)()>(dlsym(module, "Decoder_Client_Table"));
    ASSERT_TRUE(rpm && table);
    EXPECT_EQ(rpm(WORD_RPM, 40), 1000.0);
    // The module sees the same table object as this program, not a copy of its own.
    EXPECT_EQ(table(), Decode_Function_Table);
    dlclose(module);
}

} // namespace
