/* A module that uses the program's word decoders by plain name, as an ECM module may: its
 * references are resolved against the program when it is loaded. */
#include "link/decoders.h"

#define CLIENT_EXPORT __attribute__((visibility("default")))

CLIENT_EXPORT double Decoder_Client_RPM(uint8_t entry, uint16_t raw) {
    double value = -1.0;
    Decode_RPM(entry, raw, &value);
    return value;
}

CLIENT_EXPORT const Decoder_Function* Decoder_Client_Table(void) {
    return Decode_Function_Table;
}
