/* ECM 1227170, the default model: the 2.8 L V6 with the 25-word stream, sent as VN. */
#include "modules/ecm_module.h"

ECM_V6_MODULE(1227170, "VN", "2.8 L V6 multiport fuel injection, 1985-88")
