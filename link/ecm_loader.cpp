// The ECM plug-in loader.
#include "link/ecm_loader.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/flag_notes.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <cstring>
#include <string>

// The nine table pointers are set together by Publish_Tables and nulled together by Forget_Tables,
// so readers see either a whole validated module or nothing.
std::atomic<ECM_Data_Table*> Rally_Data_Table{nullptr};
std::atomic<ECM_Flag_Entry*> Rally_Flag_Table{nullptr};
std::atomic<ECM_Data_Table*> Test_Data_Table{nullptr};
std::atomic<ECM_Flag_Entry*> Test_Flag_Table{nullptr};
std::atomic<ECM_Error_Code_Entry*> Error_Code_Table{nullptr};
std::atomic<ECM_Graph_Entry*> Graph_Table{nullptr};
std::atomic<ECM_Equation*> Equation_Table{nullptr};
std::atomic<ECM_Performance_Curve_Entry*> Performance_Curves_Table{nullptr};
std::atomic<void*> Specifics_Table{nullptr};
// A plain struct, not atomic: Publish_Tables writes it before the table pointers, and
// Forget_Tables zeroes it after nulling them, so the label loops below run zero times without a
// module.
ECM_Table_Counts ECM_Table_Lengths;

// -1 when nothing is loaded; after a failed LoadExternalModule it holds that call's negative
// status instead.
std::atomic<int> ECM_Module_ID{-1};
// Each frame takes (words + 1) x 9 log characters, so the defaults are (5 + 1) x 9 = 54 for Rally
// and (25 + 1) x 9 = 234 for Test.
std::atomic<int> Rally_Frame_Chars{54};
std::atomic<int> Test_Frame_Chars{234};

namespace {

// Set by Set_ECM_Module_Folder; Load_ECM_DLL falls back to Program_Dir() while it is empty.
std::string module_folder; // empty: the program's folder

// status is a printf format taking the getter's non-zero status; null_address is printed as is.
// The array is indexed by ECM_Table_Kind.
struct Getter_Messages {
    const char* status;
    const char* null_address;
};

// The lines printed when a getter is missing or gives no address, in fetch order.
const Getter_Messages getter_messages[ECM_TABLE_COUNT] = {
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Rally Data Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Rally Data Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Rally Flag Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Rally Flag Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Test Data Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Test Data Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Test Flag Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Test Flag Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Error Code Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Error Code Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Graph Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Graph Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Equation Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Equation Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for PerformanceCurves Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Performance Curves Table\n"},
    {"ERROR: GetExternalModuleAddr() DLL_Status=%i for Specifics Table\n",
     "ERROR: GetExternalModuleAddr() DLL_Function_Address=NULL for Specifics Table\n"},
};

// ProcessDrawEvents makes the new text and colour appear at once, before the rest of the load
// runs.
void Show_Status(const char* text, int colour) {
    SetControlValue(Main_Panel_Handle, MAIN_ECM_STATUS, text);
    SetControlAttribute(Main_Panel_Handle, MAIN_ECM_STATUS, ATTR_TEXT_BGCOLOR, colour);
    ProcessDrawEvents();
}

// Nulls every table pointer: nothing may read a module's tables once it is going.
void Forget_Tables() {
    Free_Flag_Notes();
    Rally_Data_Table = nullptr;
    Rally_Flag_Table = nullptr;
    Test_Data_Table = nullptr;
    Test_Flag_Table = nullptr;
    Error_Code_Table = nullptr;
    Graph_Table = nullptr;
    Equation_Table = nullptr;
    Performance_Curves_Table = nullptr;
    Specifics_Table = nullptr;
    // Zero counts stop Set_Flag_Labels, Set_Graph_Trace_Labels and Set_Error_Code_Labels from
    // looping.
    ECM_Table_Lengths = ECM_Table_Counts{};
    // Without a module, logs are measured with the 25-word Test and 5-word Rally frames.
    Rally_Frame_Chars = 54;
    Test_Frame_Chars = 234;
}

// Requires validated tables with non-null Rally and Test data tables; both are dereferenced below
// for their word counts.
void Publish_Tables(void* const t[ECM_TABLE_COUNT], const ECM_Table_Counts& counts) {
    ECM_Table_Lengths = counts;
    Rally_Data_Table = static_cast<ECM_Data_Table*>(t[ECM_TABLE_RALLY_DATA]);
    Rally_Flag_Table = static_cast<ECM_Flag_Entry*>(t[ECM_TABLE_RALLY_FLAG]);
    Test_Data_Table = static_cast<ECM_Data_Table*>(t[ECM_TABLE_TEST_DATA]);
    Test_Flag_Table = static_cast<ECM_Flag_Entry*>(t[ECM_TABLE_TEST_FLAG]);
    Error_Code_Table = static_cast<ECM_Error_Code_Entry*>(t[ECM_TABLE_ERROR_CODE]);
    Graph_Table = static_cast<ECM_Graph_Entry*>(t[ECM_TABLE_GRAPH]);
    Equation_Table = static_cast<ECM_Equation*>(t[ECM_TABLE_EQUATION]);
    Performance_Curves_Table = static_cast<ECM_Performance_Curve_Entry*>(t[ECM_TABLE_PERFORMANCE_CURVES]);
    Specifics_Table = t[ECM_TABLE_SPECIFICS];
    // A 20-word Test table gives (20 + 1) x 9 = 189 characters per frame; a 5-word Rally table
    // gives 54.
    Rally_Frame_Chars = (static_cast<ECM_Data_Table*>(t[ECM_TABLE_RALLY_DATA])->word_count + 1) * 9;
    Test_Frame_Chars = (static_cast<ECM_Data_Table*>(t[ECM_TABLE_TEST_DATA])->word_count + 1) * 9;
}

// Loads the module, fetches and checks its nine tables: 0 or -1 (messages printed).
int Fetch_Tables(const char* model, const std::string& path, const std::string& file) {
    int id = LoadExternalModule(path.c_str());
    if (id < 0) {
        std::fprintf(stderr,
                     "ERROR: LoadExternalModuleEx(), Status = %i: Failed to load ECM Format Export Library with its "
                     "DLL: %s, %s\n",
                     id, path.c_str(), file.c_str());
        std::fprintf(stderr, "%s\n", External_Module_Error_Text().c_str());
        // The negative id is stored so that Load_ECM_DLL's cleanup, which tests for an id of at
        // least 0, does not unload anything.
        ECM_Module_ID = id;
        return -1;
    }
    ECM_Module_ID = id;
    void* tables[ECM_TABLE_COUNT] = {};
    // Tables are fetched in ECM_Table_Kind order, and the first failure returns -1 with the module
    // still loaded. Load_ECM_DLL then unloads it.
    for (int k = 0; k < ECM_TABLE_COUNT; ++k) {
        // The longest getter name, for Performance Curves with a 7-digit model, is 40 characters,
        // so 81 leaves room.
        char name[81];
        std::snprintf(name, sizeof name, ECM_Getter_Name_Pattern(k), model);
        int status = 0;
        void* address = GetExternalModuleAddr(id, name, &status);
        // The status is checked before the address, so a failed lookup reports its status and not
        // a null address.
        if (status != 0) {
            std::printf(getter_messages[k].status, status);
            return -1;
        }
        if (!address) {
            std::printf("%s", getter_messages[k].null_address);
            return -1;
        }
        tables[k] = reinterpret_cast<ECM_Table_Getter>(address)();
        // Only the Specifics getter may return null. A null from any other table reuses that
        // table's null-address message.
        if (!tables[k] && k != ECM_TABLE_SPECIFICS) {
            std::printf("%s", getter_messages[k].null_address);
            return -1;
        }
    }
    // Tables that break the limits the readers rely on make the module unusable.
    ECM_Tables_View view = ECM_Tables_View_From(tables);
    std::string why;
    ECM_Table_Counts counts;
    // Validation fills why and counts. Nothing is published unless it passes, so no pointer ever
    // refers to rejected tables.
    if (ECM_Tables_Validate(&view, &why, &counts) != 0) {
        std::printf("ERROR: ECM Format Export Library %s has unusable tables: %s\n", file.c_str(), why.c_str());
        return -1;
    }
    Publish_Tables(tables, counts);
    return 0;
}

} // namespace

void Set_ECM_Module_Folder(const std::string& folder) { module_folder = folder; }

int Unload_ECM_DLL() {
    // Returns 0 with nothing loaded. The tables are forgotten before unloading because they live
    // in the module. The id becomes -1 even when the unload fails, and the result is then -1.
    if (ECM_Module_ID < 0) return 0;
    Forget_Tables();
    int status = UnloadExternalModule(ECM_Module_ID);
    ECM_Module_ID = -1;
    return status < 0 ? -1 : 0;
}

int Load_ECM_DLL(int model_index) {
    Show_Status("Loading ECM DLL", 0xFFFF00);
    Delay(0.5);
    int result = 0;
    const char* model = ECM_Model_Number(model_index);
    if (!model) {
        std::fprintf(stderr, "ERROR: UnloadExternalModule() Invlaid ECM Model Number Index: %i", model_index);
        result = -1;
    } else {
        char file[261];
        // Index 1 (the default model) gives "ECM_1227170.so", which is then joined to the folder
        // with "/".
        std::snprintf(file, sizeof file, ECM_MODULE_FILE_PATTERN, model);
        // Only the five fixed model texts ever reach the path; the module lies beside the program.
        std::string path = (module_folder.empty() ? Program_Dir() : module_folder) + "/" + file;
        // The old module is let go first. If its unload fails, the new module is not fetched, and
        // the id stays set, so the block below tries the unload again.
        if (ECM_Module_ID >= 0) {
            Forget_Tables();
            if (UnloadExternalModule(ECM_Module_ID) < 0) {
                std::fprintf(stderr,
                             "ERROR: UnloadExternalModule() Failed to unload ECM Format Export Library with its DLL: "
                             "%s, %s\n",
                             path.c_str(), file);
                result = -1;
            } else {
                ECM_Module_ID = -1;
            }
        }
        if (result == 0) result = Fetch_Tables(model, path, file);
        // This covers both a failed earlier unload and a Fetch_Tables failure after
        // LoadExternalModule succeeded.
        if (result != 0 && ECM_Module_ID >= 0) {
            // A module whose tables could not all be taken is let go again.
            Forget_Tables();
            UnloadExternalModule(ECM_Module_ID);
            ECM_Module_ID = -1;
        }
        if (result == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "ECM %s", model);
            Show_Status(text, 0xD4D0C8);
            // A failure here becomes the result and shows the failure status. The module and its
            // tables stay loaded.
            result = Read_Flag_Notes_File();
        }
    }
    if (result != 0) Show_Status("ECU DLL Failure", 0xFF0000);
    return result;
}

// Entries on ECM_PANEL_FLAGS_B go to the Flags B panel; any other panel_id goes to Flags A. A null
// led_label becomes an empty label.
int Set_Flag_Labels() {
    ECM_Flag_Entry* t = Test_Flag_Table.load();
    for (int i = 0; t && i < ECM_Table_Lengths.test_flags; ++i) {
        int panel = t[i].panel_id == ECM_PANEL_FLAGS_B ? Flags_B_Panel_Handle.load() : Flags_A_Panel_Handle.load();
        SetControlAttribute(panel, t[i].led_control, ATTR_LABEL_TEXT, t[i].led_label ? t[i].led_label : "");
    }
    return 0;
}

int Set_Graph_Trace_Labels() {
    ECM_Graph_Entry* t = Graph_Table.load();
    // For example, name "RPM" and units "rpm" give the label "RPM rpm". A null name or units text
    // is treated as empty, so the label can start or end with a blank.
    for (int i = 0; t && i < ECM_Table_Lengths.graph_rows; ++i) {
        // The label holds at most 40 characters; a longer name and units text is cut.
        char label[41];
        std::snprintf(label, sizeof label, "%s %s", t[i].name ? t[i].name : "", t[i].units ? t[i].units : "");
        SetControlAttribute(Graph_Panel_Handle, t[i].checkbox_control, ATTR_LABEL_TEXT, label);
        SetControlAttribute(Graph_Panel_Handle, t[i].checkbox_control, ATTR_VISIBLE, t[i].shown ? 1 : 0);
    }
    return 0;
}

int Set_Error_Code_Labels() {
    ECM_Error_Code_Entry* t = Error_Code_Table.load();
    // Only the first error_codes entries are labelled; the terminator entry is never touched.
    for (int i = 0; t && i < ECM_Table_Lengths.error_codes; ++i)
        SetControlAttribute(Error_Codes_Panel_Handle, t[i].led_control, ATTR_LABEL_TEXT,
                            t[i].led_label ? t[i].led_label : "");
    return 0;
}

int Fill_Data_Stream_List(int model_index) {
    int panel = Setup_Panel_Handle;
    ClearListControl(panel, SETUP_DATA_STREAM);
    // Models 1226869, 1226156 and 1226864 offer C3 and C3/VN, and 1227748 offers only P4. Every
    // other index, including 1227170 and out-of-range values, gets VN and C3/VN. Each item's value
    // is its ECM_Data_Stream.
    switch (model_index) {
    case ECM_1226869:
    case ECM_1226156:
    case ECM_1226864:
        InsertListItem(panel, SETUP_DATA_STREAM, 0, "ALDL 160 Baud - C3", C3);
        InsertListItem(panel, SETUP_DATA_STREAM, 1, "ALDL 160 Baud - C3/VN", C3_OR_VN);
        break;
    case ECM_1227748:
        InsertListItem(panel, SETUP_DATA_STREAM, 0, "ALDL 8192 Baud - P4 (not yet supported)", P4);
        break;
    default:
        InsertListItem(panel, SETUP_DATA_STREAM, 0, "ALDL 160 Baud - VN", VN);
        InsertListItem(panel, SETUP_DATA_STREAM, 1, "ALDL 160 Baud - C3/VN", C3_OR_VN);
        break;
    }
    return 0;
}

bool Engine_Is_V6() {
    const ECM_Data_Table* t = Test_Data_Table.load();
    // Returns false without a Test table or when its engine text is null.
    return t && t->engine && std::strcmp(t->engine, "V6") == 0;
}
