/* ECM 1227748: the 2.5 L four-cylinder throttle-body engine of 1987-88. Its
 * 20-word Test stream is not public: the module uses the V6 layout's first
 * words, with word 19 as spark advance (docs/ecm-modules.md). */
#include "modules/ecm_module.h"

/* About 92 hp at 4000 rpm, 134 ft-lb at 2800 rpm. */
static const ECM_Torque_Point L4_Torque_Curve[] = {
    {1000, 105.0f}, {1500, 118.0f}, {2000, 127.0f}, {2500, 132.0f}, {2800, 134.0f}, {3000, 133.5f},
    {3500, 128.0f}, {4000, 120.8f}, {4500, 106.0f}, {5000, 90.0f},  {0, 0.0f},
};

const ECM_Module_Description ECM_Module_This = {
    .model_number = "1227748",
    .engine = "L4",
    .description = "2.5 L four-cylinder throttle-body fuel injection, 1987-88",
    .data_stream = "P4",
    .test_word_count = ECM_TEST_WORDS_SHORT,
    .cylinders = 4,
    .displacement_litres = 2.5,
    .torque_curve = L4_Torque_Curve,
};

ECM_MODULE_GETTERS(1227748)
