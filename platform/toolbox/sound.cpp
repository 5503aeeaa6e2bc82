/*
 * Sends the PC sound calls to the tone service, and hz 0 stops the tone.
 */
#include "platform/toolbox/toolbox.h"

#include "platform/system/system.h"

void StartPCSound(unsigned int hz) {
    if (hz == 0) {
        Stop_Tone();
        return;
    }
    Start_Tone(static_cast<double>(hz));
}

void StopPCSound() { Stop_Tone(); }
