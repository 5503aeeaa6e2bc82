/* ECM 1226869: the 2.8 L V6 with the 25-word stream, sent as C3. */
#include "modules/ecm_module.h"

ECM_V6_MODULE(1226869, "C3", "2.8 L V6 multiport fuel injection, 1985-88")
