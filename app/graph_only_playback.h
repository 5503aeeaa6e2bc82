// Graph-only playback: a whole log decoded and plotted at once on the user-interface thread.
#pragma once

#include <cstdio>

// 0 when the file was read (also when stopped), -1 for an empty file or a failed allocation.
int Fast_Playback_Graph(const char* path, FILE* stream);
