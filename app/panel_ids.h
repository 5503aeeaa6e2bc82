// Control ids of the panels, by the role the program gives them.
#pragma once

// Main panel (resource 11)
inline constexpr int MAIN_DATA_BOX = 2;
inline constexpr int MAIN_MESSAGE_LINE = 3;
inline constexpr int MAIN_RUN_MODE_LED = 4;
inline constexpr int MAIN_FRAME_LED = 5;
inline constexpr int MAIN_COM_LED = 6;
inline constexpr int MAIN_FRAME_NUMBER = 7;
inline constexpr int MAIN_ALDL_MODE_RING = 8;
inline constexpr int MAIN_STOP = 13;
inline constexpr int MAIN_MARK_STRIP = 60;
inline constexpr int MAIN_MARKED_FRAME = 120;
inline constexpr int MAIN_SIMULATION_INDICATOR = 123;
inline constexpr int MAIN_PROGRESS_BAR = 132;
inline constexpr int MAIN_ECM_STATUS = 133;

// Setup panel (resource 24)
inline constexpr int SETUP_COM_LED = 5;
inline constexpr int SETUP_ADAPTER_RING = 9;
inline constexpr int SETUP_SIMULATION_RING = 13;
inline constexpr int SETUP_ECM_MODEL = 19;
inline constexpr int SETUP_DATA_STREAM = 20;

// Graph panel (resource 14)
inline constexpr int GRAPH_CLEAR = 36;
inline constexpr int GRAPH_MARKED_FRAME_1 = 51;
inline constexpr int GRAPH_MARKED_FRAME_2 = 53;
inline constexpr int GRAPH_MARKED_FRAME_PLAYING = 56;
inline constexpr int GRAPH_CHART = 58;
inline constexpr int GRAPH_MARK_STRIP = 60;

// Adapter error panel (resource 8)
inline constexpr int ADAPTER_ERROR_TEXT = 2;
inline constexpr int ADAPTER_ERROR_CLOSE = 3;
