/*
 * Inside an ECM module: the tables are built from shared data (ecm_common.c)
 * and the few facts that set one model apart (ecm_<model>.c), and handed out
 * through the nine exported getters that ECM_MODULE_GETTERS defines.
 */
#ifndef ZAM_MODULES_ECM_MODULE_H
#define ZAM_MODULES_ECM_MODULE_H

#include "link/ecm_tables.h"

#define ECM_EXPORT __attribute__((visibility("default")))
#define ECM_HIDDEN __attribute__((visibility("hidden")))

/* A point of the engine's full-load torque curve. */
typedef struct ECM_Torque_Point {
    int32_t rpm;
    float torque; /* ft-lb */
} ECM_Torque_Point;

/* What sets one model's module apart. */
typedef struct ECM_Module_Description {
    const char* model_number;
    const char* engine; /* "V6" goes with a 25-word Test stream, anything else with 20 */
    const char* description;
    const char* data_stream; /* the stream the model's ECM sends, as the adapter names it */
    uint8_t test_word_count; /* ECM_TEST_WORDS or ECM_TEST_WORDS_SHORT */
    int32_t cylinders;
    double displacement_litres;
    const ECM_Torque_Point* torque_curve; /* rising rpm, two points or more, ended by rpm 0 */
} ECM_Module_Description;

/* The Specifics Table: this module's own record; the program does not read it. */
typedef struct ECM_Module_Specifics {
    char magic[8]; /* ECM_SPECIFICS_MAGIC */
    char* model_number;
    char* engine;
    char* description;
    char* data_stream;
    int32_t cylinders;
    double displacement_litres;
    int32_t peak_torque_rpm;
    float peak_torque;
    int32_t peak_power_rpm;
    float peak_power;
} ECM_Module_Specifics;

#define ECM_SPECIFICS_MAGIC "ZAMECM1"

/* The full-load torque of the 2.8 L V6, shared by the V6 models. */
ECM_HIDDEN extern const ECM_Torque_Point ECM_V6_Torque_Curve[];

/* The model this module is built for; each ecm_<model>.c defines it. */
ECM_HIDDEN extern const ECM_Module_Description ECM_Module_This;

/* The table of a kind (ECM_Table_Kind), built when the module was loaded. */
ECM_HIDDEN void* ECM_Module_Table(int table);

#define ECM_GETTER(model, table, kind)                                                                       \
    ECM_EXPORT void* ECM_##model##_Get_##table##_Table(void);                                                \
    ECM_EXPORT void* ECM_##model##_Get_##table##_Table(void) {                                               \
        return ECM_Module_Table(kind);                                                                       \
    }

/* The nine getters "ECM_<model>_Get_..._Table". */
#define ECM_MODULE_GETTERS(model)                                                                            \
    ECM_GETTER(model, Rally_Data, ECM_TABLE_RALLY_DATA)                                                      \
    ECM_GETTER(model, Rally_Flag, ECM_TABLE_RALLY_FLAG)                                                      \
    ECM_GETTER(model, Test_Data, ECM_TABLE_TEST_DATA)                                                        \
    ECM_GETTER(model, Test_Flag, ECM_TABLE_TEST_FLAG)                                                        \
    ECM_GETTER(model, Error_Code, ECM_TABLE_ERROR_CODE)                                                      \
    ECM_GETTER(model, Graph, ECM_TABLE_GRAPH)                                                                \
    ECM_GETTER(model, Equation, ECM_TABLE_EQUATION)                                                          \
    ECM_GETTER(model, Performance_Curves, ECM_TABLE_PERFORMANCE_CURVES)                                      \
    ECM_GETTER(model, Specifics, ECM_TABLE_SPECIFICS)

/* A module for one of the 2.8 L V6 ECMs with the 25-word Test stream. */
#define ECM_V6_MODULE(model, stream, text)                                                                   \
    const ECM_Module_Description ECM_Module_This = {                                                         \
        .model_number = #model,                                                                              \
        .engine = "V6",                                                                                      \
        .description = text,                                                                                 \
        .data_stream = stream,                                                                               \
        .test_word_count = ECM_TEST_WORDS,                                                                   \
        .cylinders = 6,                                                                                      \
        .displacement_litres = 2.8,                                                                          \
        .torque_curve = ECM_V6_Torque_Curve,                                                                 \
    };                                                                                                       \
    ECM_MODULE_GETTERS(model)

#endif /* ZAM_MODULES_ECM_MODULE_H */
