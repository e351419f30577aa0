#pragma once

// Resource, control, command and timer ids of the program. Read by the C++ code and by the
// resource compiler, so this header holds plain #defines only.

// Resources.
#define IDD_MAIN_DIALOG 145
#define IDI_PROGRAM 107
#define IDS_FRAME_NAME 103
#define IDR_FRAME 109

// Controls of the main dialog.
#define IDC_IMAGE_LIST 1001
#define IDC_MESSAGE_LIST 1004
#define IDC_STOP 1005
#define IDC_PROGRESS 1013
#define IDC_EXPORT_ALL 1014
#define IDC_RESET 1015
#define IDC_IMPORT 1016
#define IDC_MORE_FREEWARE 1032
#define IDC_WORKER_STATUS 1046
#define IDC_TABS 1064
#define IDC_PROGRAM_ICON 1067
#define IDC_EXPORT_ALL_PLUS 32802
#define IDC_INFO_TEXT 32908
// The status bar is created at run time; it has no id of its own in the design.
#define IDC_STATUS_BAR 1090

// Commands.
#define IDM_CLOSE 2
#define IDM_NOTHING 104
#define IDM_CREATE_MAIN_DIALOG 138
#define IDM_END_AFTER_EXPORT 1048
#define IDM_EXPORT_SELECTED 2024

// Timers of the main dialog.
#define TIMER_CLOSE 2000
#define TIMER_APPLY_VIEW 10000
#define TIMER_BUTTON_STATES 10001
#define TIMER_STATUS_TEXT 10006
