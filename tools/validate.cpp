// Validation and repair of log files (not built yet).
#include "tools/validate.h"

int Validate(int) { return 0; }
int Validate_Panel(int, int, void*, int, int) { return 0; }
int Validate_Control(int, int, int, void*, int, int) { return 0; }
