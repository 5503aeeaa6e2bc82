/*
 * The word decoders the program offers to ECM modules: one per word position of the two
 * streams (5 Rally, 25 Test), each turning a raw frame word into its engineering value with
 * the scale and flag names of the loaded ECM tables. The program exports them by plain name,
 * so a module's reference to Decode_RPM resolves to the program's function when it is loaded.
 * The program's own displays do not use them.
 *
 * Every decoder takes (entry, raw, out): the word's entry in its data table (the Rally Data
 * Table for Decode_RALLY_*, the Test Data Table otherwise), the 9-bit frame word, and the
 * caller's output record. An entry at or above the table's word count, or no table loaded,
 * gives the decoder's zero output. Decoders write only the fields they own (a record's input
 * fields and padding are never written), so never copy whole records either.
 *
 * The records' offsets are those of the module interface in both 32-bit and 64-bit builds
 * (explicit padding: on i386 a double in a struct aligns to 4); they are checked at the end.
 * Shared by the program (C++) and modules (C).
 */
#ifndef ZAM_LINK_DECODERS_H
#define ZAM_LINK_DECODERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DECODER_EXPORT __attribute__((visibility("default")))

/* ---- Output records ----------------------------------------------------- */

/* 8 columns of 8 characters, bit 7 first: " " and the bit's flag name padded to 7 when the
 * bit is set, 8 blanks when it is clear; longer names are cut where the text would overflow. */
#define DECODED_FLAGS_TEXT_SIZE 65

typedef struct Decoded_Flags_Text {
    char text[DECODED_FLAGS_TEXT_SIZE];
} Decoded_Flags_Text;

typedef struct Decoded_Shift_Flags {
    int32_t transmission; /* input: Transmission_Type; 4 (the automatic) keeps bit 2's name */
    char text[DECODED_FLAGS_TEXT_SIZE];
} Decoded_Shift_Flags;

typedef struct Decoded_Temperature {
    int32_t units; /* input: Units_System, 0 metric (degrees C), else degrees F */
    uint8_t padding_4[4];
    double value;
    double spare; /* set to 0 */
} Decoded_Temperature;

typedef struct Decoded_Speed {
    int32_t units; /* input, no effect */
    uint8_t padding_4[4];
    double factor; /* input */
    double speed;
    double factor_product; /* factor x 0 */
} Decoded_Speed;

typedef struct Decoded_Pressure {
    int32_t units; /* input, no effect */
    uint8_t padding_4[4];
    double value;
    double spare[3]; /* set to 0 */
} Decoded_Pressure;

typedef struct Decoded_Throttle {
    double value;
    double spare; /* set to 0 */
} Decoded_Throttle;

typedef struct Decoded_O2 {
    double value; /* the O2 byte as a signed 8-bit number */
    double spare[3]; /* set to 0 */
} Decoded_O2;

typedef struct Decoded_Advance {
    double advance;
    double total; /* advance + offset */
    double offset; /* input */
} Decoded_Advance;

/* The scaled-double, scaled-byte and unsigned 16-bit families write a plain double, uint8_t
 * or uint16_t at offset 0; the high-byte decoders of a pair write nothing. */

/* ---- The decoders ---------------------------------------------------------- */

typedef void (*Decoder_Function)(uint8_t entry, uint16_t raw, void* out);

#define ECM_DECODER_COUNT 30

/* Rally stream. */
DECODER_EXPORT void Decode_RALLY_MW2(uint8_t entry, uint16_t raw, void* out);    /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_RALLY_STATUS(uint8_t entry, uint16_t raw, void* out); /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_RALLY_FUEL(uint8_t entry, uint16_t raw, void* out);   /* double */
DECODER_EXPORT void Decode_RALLY_FLAGS(uint8_t entry, uint16_t raw, void* out);  /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_RALLY_CAL(uint8_t entry, uint16_t raw, void* out);    /* uint8_t */
/* Test stream. A pair's high byte must be decoded before its low byte. */
DECODER_EXPORT void Decode_MW2(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_PROMID_MSB(uint8_t entry, uint16_t raw, void* out); /* nothing */
DECODER_EXPORT void Decode_PROMID_LSB(uint8_t entry, uint16_t raw, void* out); /* uint16_t */
DECODER_EXPORT void Decode_IAC(uint8_t entry, uint16_t raw, void* out);        /* double */
DECODER_EXPORT void Decode_CTS(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Temperature */
DECODER_EXPORT void Decode_VSS(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Speed */
DECODER_EXPORT void Decode_MAP(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Pressure */
DECODER_EXPORT void Decode_RPM(uint8_t entry, uint16_t raw, void* out);        /* double */
DECODER_EXPORT void Decode_TPS(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Throttle */
DECODER_EXPORT void Decode_INT(uint8_t entry, uint16_t raw, void* out);        /* uint8_t */
DECODER_EXPORT void Decode_O2(uint8_t entry, uint16_t raw, void* out);         /* Decoded_O2 */
DECODER_EXPORT void Decode_MALF1(uint8_t entry, uint16_t raw, void* out);      /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_MALF2(uint8_t entry, uint16_t raw, void* out);      /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_MALF3(uint8_t entry, uint16_t raw, void* out);      /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_MWAF1(uint8_t entry, uint16_t raw, void* out);      /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_MCUIO1(uint8_t entry, uint16_t raw, void* out);     /* Decoded_Flags_Text */
DECODER_EXPORT void Decode_MCUIO2(uint8_t entry, uint16_t raw, void* out);     /* Decoded_Shift_Flags */
DECODER_EXPORT void Decode_VOLTS(uint8_t entry, uint16_t raw, void* out);      /* double */
DECODER_EXPORT void Decode_BLM(uint8_t entry, uint16_t raw, void* out);        /* uint8_t */
DECODER_EXPORT void Decode_O2_DELTA(uint8_t entry, uint16_t raw, void* out);   /* uint16_t */
DECODER_EXPORT void Decode_ADVANCE(uint8_t entry, uint16_t raw, void* out);    /* Decoded_Advance */
DECODER_EXPORT void Decode_EGR(uint8_t entry, uint16_t raw, void* out);        /* double */
DECODER_EXPORT void Decode_IAT(uint8_t entry, uint16_t raw, void* out);        /* Decoded_Temperature */
DECODER_EXPORT void Decode_INJ_MSB(uint8_t entry, uint16_t raw, void* out);    /* nothing */
DECODER_EXPORT void Decode_INJ_LSB(uint8_t entry, uint16_t raw, void* out);    /* double */

/* The 30 decoders in frame-position order, the Rally ones first. */
DECODER_EXPORT extern const Decoder_Function Decode_Function_Table[ECM_DECODER_COUNT];

/* ---- Layout checks ------------------------------------------------------- */

#ifdef __cplusplus
#define DECODER_ASSERT(condition, text) static_assert(condition, text)
#else
#define DECODER_ASSERT(condition, text) _Static_assert(condition, text)
#endif
#define DECODER_ASSERT_AT(type, field, offset)                                                                \
    DECODER_ASSERT(offsetof(type, field) == (offset), #type "." #field " is not at " #offset)
#define DECODER_ASSERT_SIZE(type, size) DECODER_ASSERT(sizeof(type) == (size), #type " is not " #size " bytes")

/* The same in 32-bit and 64-bit builds. */
DECODER_ASSERT_AT(Decoded_Flags_Text, text, 0);
DECODER_ASSERT_SIZE(Decoded_Flags_Text, 65);
DECODER_ASSERT_AT(Decoded_Shift_Flags, transmission, 0);
DECODER_ASSERT_AT(Decoded_Shift_Flags, text, 4);
DECODER_ASSERT_SIZE(Decoded_Shift_Flags, 72);
DECODER_ASSERT_AT(Decoded_Temperature, units, 0);
DECODER_ASSERT_AT(Decoded_Temperature, value, 8);
DECODER_ASSERT_AT(Decoded_Temperature, spare, 16);
DECODER_ASSERT_SIZE(Decoded_Temperature, 24);
DECODER_ASSERT_AT(Decoded_Speed, units, 0);
DECODER_ASSERT_AT(Decoded_Speed, factor, 8);
DECODER_ASSERT_AT(Decoded_Speed, speed, 16);
DECODER_ASSERT_AT(Decoded_Speed, factor_product, 24);
DECODER_ASSERT_SIZE(Decoded_Speed, 32);
DECODER_ASSERT_AT(Decoded_Pressure, units, 0);
DECODER_ASSERT_AT(Decoded_Pressure, value, 8);
DECODER_ASSERT_AT(Decoded_Pressure, spare, 16);
DECODER_ASSERT_SIZE(Decoded_Pressure, 40);
DECODER_ASSERT_AT(Decoded_Throttle, value, 0);
DECODER_ASSERT_AT(Decoded_Throttle, spare, 8);
DECODER_ASSERT_SIZE(Decoded_Throttle, 16);
DECODER_ASSERT_AT(Decoded_O2, value, 0);
DECODER_ASSERT_AT(Decoded_O2, spare, 8);
DECODER_ASSERT_SIZE(Decoded_O2, 32);
DECODER_ASSERT_AT(Decoded_Advance, advance, 0);
DECODER_ASSERT_AT(Decoded_Advance, total, 8);
DECODER_ASSERT_AT(Decoded_Advance, offset, 16);
DECODER_ASSERT_SIZE(Decoded_Advance, 24);

#ifdef __cplusplus
}
#endif

#endif /* ZAM_LINK_DECODERS_H */
