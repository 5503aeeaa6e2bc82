// The ECM plug-in loader: loads the module of an ECM model, fetches its nine tables, and
// labels the LEDs and graph checkboxes from them.
#pragma once

#include "link/ecm_tables.h"
#include "link/ecm_tables_check.h"

#include <atomic>
#include <string>

// The nine tables of the loaded module; null when no module (or a failed one) is loaded.
// Set only by Load_ECM_DLL; every reader tests its pointer.
extern std::atomic<ECM_Data_Table*> Rally_Data_Table;
extern std::atomic<ECM_Flag_Entry*> Rally_Flag_Table;
extern std::atomic<ECM_Data_Table*> Test_Data_Table;
extern std::atomic<ECM_Flag_Entry*> Test_Flag_Table;
extern std::atomic<ECM_Error_Code_Entry*> Error_Code_Table;
extern std::atomic<ECM_Graph_Entry*> Graph_Table;
extern std::atomic<ECM_Equation*> Equation_Table;
extern std::atomic<ECM_Performance_Curve_Entry*> Performance_Curves_Table;
extern std::atomic<void*> Specifics_Table;
// Entries before each table's terminator, counted when the module was validated.
extern ECM_Table_Counts ECM_Table_Lengths;

extern std::atomic<int> ECM_Module_ID;     // negative: no module loaded
extern std::atomic<int> Rally_Frame_Chars; // log characters per Rally frame: (words + 1) x 9
extern std::atomic<int> Test_Frame_Chars;  // log characters per Test frame

int Load_ECM_DLL(int model_index);
// The folder modules are loaded from (default: the program's own folder); for tests.
void Set_ECM_Module_Folder(const std::string& folder);
int Unload_ECM_DLL();
int Set_Flag_Labels();
int Set_Graph_Trace_Labels();
int Set_Error_Code_Labels();
int Fill_Data_Stream_List(int model_index);

// Whether the engine text of the Test Data Table is exactly "V6" (false without tables).
bool Engine_Is_V6();
