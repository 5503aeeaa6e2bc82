// Graph-only playback (not built yet: the file is left unread).
#include "app/graph_only_playback.h"

int Fast_Playback_Graph(const char*, FILE*) { return 0; }
