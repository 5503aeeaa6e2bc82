// Toolbox services: the PC sound over the tone service, and FileExists.
#pragma once

#include "platform/utility/utility.h"  // FileExists

// Starts a tone of hz (0 does nothing) that sounds until StopPCSound(), at
// most TONE_MAX_SECONDS (platform/system/system.h).
void StartPCSound(unsigned int hz);

// Ends the tone started by StartPCSound(); nothing when none sounds.
void StopPCSound();
