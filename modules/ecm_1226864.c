/* ECM 1226864: no public source ties it to a stream; taken as a 2.8 L V6 ECM
 * with the same 25-word layout, sent as C3. */
#include "modules/ecm_module.h"

ECM_V6_MODULE(1226864, "C3", "2.8 L V6 multiport fuel injection (assumed)")
