// The word decoders offered to ECM modules (see decoders.h).
#include "link/decoders.h"

#include "app/unit_factors.h"
#include "link/ecm_loader.h"

#include <atomic>

namespace {

// The high byte of each pair, kept for its low-byte decoder, and the low byte last joined.
// Atomic: modules may decode from any thread (each pair's two calls belong together).
std::atomic<uint8_t> PROMID_MSB_Byte{0};
// Only Decode_PROMID_LSB writes and reads this; the joined value is built from it right after it
// is stored.
std::atomic<uint8_t> PROMID_LSB_Byte{0};
std::atomic<uint8_t> INJ_MSB_Byte{0};
std::atomic<uint8_t> INJ_LSB_Byte{0};

// Chooses which loaded tables are read: Rally_Data_Table and Rally_Flag_Table, or the Test ones.
enum Stream { RALLY, TEST };

// The data entry of a decoder's word, or null when the entry is not in a loaded table.
const ECM_Data_Entry* Entry(Stream stream, uint8_t entry) {
    // Null for a missing table, or for an entry at or past either the table's word_count or
    // ECM_MAX_FRAME_WORDS. With a 20-word table, entry 19 is found and entry 20 gives null, so
    // every decoder then writes its zero result.
    const ECM_Data_Table* table = stream == RALLY ? Rally_Data_Table.load() : Test_Data_Table.load();
    if (table == nullptr || entry >= table->word_count || entry >= ECM_MAX_FRAME_WORDS) return nullptr;
    return &ECM_Data_Table_Entries_Const(table)[entry];
}

// scale x raw, in double.
double Scaled(const ECM_Data_Entry* e, uint16_t raw) { return e->scale * raw; }

// Truncation toward zero to an integer of [low, high]; 0 for a value outside it (or NaN).
long long Truncated_In(double value, double low, double high) {
    // The bounds are widened by one and exclusive, so a value that truncates into the range
    // passes. With high 32767, 32767.9 gives 32767 but 32768.0 gives 0. NaN fails every comparison
    // and also gives 0.
    if (!(value > low - 1.0 && value < high + 1.0)) return 0;
    return static_cast<long long>(value);
}

// The low byte of S truncated to a signed 16-bit integer.
uint8_t Scaled_Byte(double s) { return static_cast<uint8_t>(Truncated_In(s, -32768.0, 32767.0) & 0xFF); }

// The flag text of the bits 7-0 of raw into a text of DECODED_FLAGS_TEXT_SIZE bytes. The
// flag of bit b is entry first_flag + b of the stream's flag table; an entry outside the
// table gives a blank name. `shift_name` (when not null) replaces the name of a set bit 2.
void Flag_Text(char* text, Stream stream, uint8_t entry, uint16_t raw, const char* shift_name) {
    // Cleared first so that a word with no data entry decodes to an empty text.
    text[0] = '\0';
    const ECM_Data_Entry* e = Entry(stream, entry);
    if (e == nullptr) return;
    const ECM_Flag_Entry* flags = stream == RALLY ? Rally_Flag_Table.load() : Test_Flag_Table.load();
    const int length = stream == RALLY ? ECM_Table_Lengths.rally_flags : ECM_Table_Lengths.test_flags;
    size_t used = 0;
    // One byte is kept back for the terminator written at the end.
    const size_t room = DECODED_FLAGS_TEXT_SIZE - 1;
    // Characters past the room are dropped, so long names cut the text short instead of running
    // past the buffer.
    auto put = [&](char c) {
        if (used < room) text[used++] = c;
    };
    // Bit 7 comes first. Each bit gives a field of a space and then its name, padded to 7
    // characters, so names of up to 7 characters keep every field 8 wide. Eight fields make 64
    // characters when the room allows.
    for (int bit = 7; bit >= 0; --bit) {
        // A clear bit shows a blank field of the same width.
        const char* name = " ";
        if (raw & (1u << bit)) {
            const int index = e->first_flag + bit;
            // A set bit whose flag index lies outside the table, or whose name is null, shows an
            // empty name padded with spaces. It looks the same as a clear bit.
            name = flags != nullptr && index >= 0 && index < length && flags[index].name ? flags[index].name : "";
            // The shift name applies to a set bit 2 even when the flag table has no entry for it.
            if (bit == 2 && shift_name != nullptr) name = shift_name;
        }
        put(' ');
        size_t n = 0;
        for (; name[n] != '\0'; ++n) put(name[n]);
        for (; n < 7; ++n) put(' ');
    }
    // used never exceeds room, so the terminator always lands inside the buffer.
    text[used] = '\0';
}

// out must point to a Decoded_Flags_Text.
void Flags_Decoder(Stream stream, uint8_t entry, uint16_t raw, void* out) {
    Flag_Text(static_cast<Decoded_Flags_Text*>(out)->text, stream, entry, raw, nullptr);
}

// Writes 0.0 when the entry is not in a loaded table.
void Scaled_Double_Decoder(Stream stream, uint8_t entry, uint16_t raw, void* out) {
    const ECM_Data_Entry* e = Entry(stream, entry);
    *static_cast<double*>(out) = e ? Scaled(e, raw) : 0.0;
}

// The scaled value is cut to a signed 16-bit integer and its low byte is kept. Scale 2 and raw 200
// give 400, which stores 144. A scaled value past 32767 stores 0.
void Scaled_Byte_Decoder(Stream stream, uint8_t entry, uint16_t raw, void* out) {
    const ECM_Data_Entry* e = Entry(stream, entry);
    *static_cast<uint8_t*>(out) = e ? Scaled_Byte(Scaled(e, raw)) : 0;
}

// Test stream only. t->units is read as an input: units 0 converts the scaled Fahrenheit value to
// Celsius, and any other value keeps it as scaled.
void Temperature_Decoder(uint8_t entry, uint16_t raw, void* out) {
    auto* t = static_cast<Decoded_Temperature*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    double value = 0.0;
    if (e != nullptr) {
        value = Scaled(e, raw);
        if (t->units == 0) value = (value - FAHRENHEIT_AT_FREEZING) * CELSIUS_PER_FAHRENHEIT;
    }
    t->value = value;
    t->spare = 0.0;
}

} // namespace

extern "C" {

// Every decoder takes the same arguments so that it can sit in Decode_Function_Table. These five
// read the Rally tables.
void Decode_RALLY_MW2(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(RALLY, entry, raw, out); }
void Decode_RALLY_STATUS(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(RALLY, entry, raw, out); }
void Decode_RALLY_FUEL(uint8_t entry, uint16_t raw, void* out) { Scaled_Double_Decoder(RALLY, entry, raw, out); }
void Decode_RALLY_FLAGS(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(RALLY, entry, raw, out); }
void Decode_RALLY_CAL(uint8_t entry, uint16_t raw, void* out) { Scaled_Byte_Decoder(RALLY, entry, raw, out); }

void Decode_MW2(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }

// out is ignored. The byte is stored for Decode_PROMID_LSB, so this call must come before it. A
// missing entry stores 0.
void Decode_PROMID_MSB(uint8_t entry, uint16_t raw, void*) {
    PROMID_MSB_Byte = Entry(TEST, entry) ? static_cast<uint8_t>(raw & 0xFF) : 0;
}

// MSB 0x12 and LSB 0x34 give 0x12 * 256 + 0x34 = 0x1234. A missing LSB entry writes 0 whatever MSB
// was stored.
void Decode_PROMID_LSB(uint8_t entry, uint16_t raw, void* out) {
    uint16_t value = 0;
    if (Entry(TEST, entry) != nullptr) {
        PROMID_LSB_Byte = static_cast<uint8_t>(raw & 0xFF);
        value = static_cast<uint16_t>(PROMID_MSB_Byte * 256 + PROMID_LSB_Byte);
    } else {
        PROMID_LSB_Byte = 0;
    }
    *static_cast<uint16_t*>(out) = value;
}

void Decode_IAC(uint8_t entry, uint16_t raw, void* out) { Scaled_Double_Decoder(TEST, entry, raw, out); }
void Decode_CTS(uint8_t entry, uint16_t raw, void* out) { Temperature_Decoder(entry, raw, out); }

void Decode_VSS(uint8_t entry, uint16_t raw, void* out) {
    auto* s = static_cast<Decoded_Speed*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    if (e != nullptr) {
        s->speed = Scaled(e, raw);
        s->factor_product = s->factor * 0.0;
    } else {
        s->speed = 0.0;
        s->factor_product = 0.0;
    }
}

// The spare fields are zeroed on every call, so the caller never sees stale values in them.
void Decode_MAP(uint8_t entry, uint16_t raw, void* out) {
    auto* p = static_cast<Decoded_Pressure*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    p->value = e ? Scaled(e, raw) : 0.0;
    for (double& spare : p->spare) spare = 0.0;
}

void Decode_RPM(uint8_t entry, uint16_t raw, void* out) { Scaled_Double_Decoder(TEST, entry, raw, out); }

void Decode_TPS(uint8_t entry, uint16_t raw, void* out) {
    auto* t = static_cast<Decoded_Throttle*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    t->value = e ? Scaled(e, raw) : 0.0;
    t->spare = 0.0;
}

void Decode_INT(uint8_t entry, uint16_t raw, void* out) { Scaled_Byte_Decoder(TEST, entry, raw, out); }

// The scaled byte is read back as signed 8-bit. A scaled 200 becomes byte 200, which gives -56.0.
void Decode_O2(uint8_t entry, uint16_t raw, void* out) {
    auto* o = static_cast<Decoded_O2*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    o->value = e ? static_cast<double>(static_cast<int8_t>(Scaled_Byte(Scaled(e, raw)))) : 0.0;
    for (double& spare : o->spare) spare = 0.0;
}

void Decode_MALF1(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }
void Decode_MALF2(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }
void Decode_MALF3(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }
void Decode_MWAF1(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }
void Decode_MCUIO1(uint8_t entry, uint16_t raw, void* out) { Flags_Decoder(TEST, entry, raw, out); }

// s->transmission is an input the caller sets before the call.
void Decode_MCUIO2(uint8_t entry, uint16_t raw, void* out) {
    auto* s = static_cast<Decoded_Shift_Flags*>(out);
    // The automatic (4) shows the bit's own name; every other transmission a shift light.
    Flag_Text(s->text, TEST, entry, raw, s->transmission != 4 ? "UPSHIFT" : nullptr);
}

void Decode_VOLTS(uint8_t entry, uint16_t raw, void* out) { Scaled_Double_Decoder(TEST, entry, raw, out); }
void Decode_BLM(uint8_t entry, uint16_t raw, void* out) { Scaled_Byte_Decoder(TEST, entry, raw, out); }

// Truncated to a 32-bit range, then the low 16 bits are kept. A scaled -1 stores 65535.
void Decode_O2_DELTA(uint8_t entry, uint16_t raw, void* out) {
    const ECM_Data_Entry* e = Entry(TEST, entry);
    *static_cast<uint16_t*>(out) =
        e ? static_cast<uint16_t>(Truncated_In(Scaled(e, raw), -2147483648.0, 2147483647.0) & 0xFFFF) : 0;
}

// a->offset is an input. total adds it to the scaled advance, and a missing entry zeroes both
// advance and total.
void Decode_ADVANCE(uint8_t entry, uint16_t raw, void* out) {
    auto* a = static_cast<Decoded_Advance*>(out);
    const ECM_Data_Entry* e = Entry(TEST, entry);
    if (e != nullptr) {
        a->advance = Scaled(e, raw);
        a->total = a->advance + a->offset;
    } else {
        a->advance = 0.0;
        a->total = 0.0;
    }
}

void Decode_EGR(uint8_t entry, uint16_t raw, void* out) { Scaled_Double_Decoder(TEST, entry, raw, out); }
void Decode_IAT(uint8_t entry, uint16_t raw, void* out) { Temperature_Decoder(entry, raw, out); }

// Same hand-over as Decode_PROMID_MSB: it must run before Decode_INJ_LSB, and a missing entry
// stores 0.
void Decode_INJ_MSB(uint8_t entry, uint16_t raw, void*) {
    INJ_MSB_Byte = Entry(TEST, entry) ? static_cast<uint8_t>(raw & 0xFF) : 0;
}

// The scale applies to the joined 16-bit value, not to each byte. MSB 1, LSB 44 and scale 0.5 give
// 300 * 0.5 = 150.0.
void Decode_INJ_LSB(uint8_t entry, uint16_t raw, void* out) {
    const ECM_Data_Entry* e = Entry(TEST, entry);
    double value = 0.0;
    if (e != nullptr) {
        INJ_LSB_Byte = static_cast<uint8_t>(raw & 0xFF);
        value = e->scale * (INJ_MSB_Byte * 256 + INJ_LSB_Byte);
    } else {
        INJ_LSB_Byte = 0;
    }
    *static_cast<double*>(out) = value;
}

// The order of this list fixes each decoder's index in the table. Thirty functions are listed, and
// any slot past them up to ECM_DECODER_COUNT is null.
const Decoder_Function Decode_Function_Table[ECM_DECODER_COUNT] = {
    Decode_RALLY_MW2, Decode_RALLY_STATUS, Decode_RALLY_FUEL, Decode_RALLY_FLAGS, Decode_RALLY_CAL,
    Decode_MW2,       Decode_PROMID_MSB,   Decode_PROMID_LSB, Decode_IAC,         Decode_CTS,
    Decode_VSS,       Decode_MAP,          Decode_RPM,        Decode_TPS,         Decode_INT,
    Decode_O2,        Decode_MALF1,        Decode_MALF2,      Decode_MALF3,       Decode_MWAF1,
    Decode_MCUIO1,    Decode_MCUIO2,       Decode_VOLTS,      Decode_BLM,         Decode_O2_DELTA,
    Decode_ADVANCE,   Decode_EGR,          Decode_IAT,        Decode_INJ_MSB,     Decode_INJ_LSB,
};

} // extern "C"
