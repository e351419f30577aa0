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
// The view buttons: details, thumbnails of 128, 256 and 512 pixels.
#define IDC_VIEW_DETAILS 32900
#define IDC_VIEW_128 32901
#define IDC_VIEW_256 32903
#define IDC_VIEW_512 32904
#define IDC_INFO_TEXT 32908
// The status bar is created at run time; it has no id of its own in the design.
#define IDC_STATUS_BAR 1090
// The link buttons on the status bar: the maker's web address, "Donate".
#define IDC_HOME_LINK 1024
#define IDC_DONATE 32793

// Commands.
#define IDM_CLOSE 2
#define IDM_NOTHING 104
#define IDM_CREATE_MAIN_DIALOG 138
#define IDM_END_AFTER_EXPORT 1048
#define IDM_SHUTDOWN_AFTER_EXPORT 32803
#define IDM_STANDBY_AFTER_EXPORT 32804
#define IDM_END_STANDBY_AFTER_EXPORT 32810
#define IDM_EXPORT_SELECTED 2024
// "Export each picture once" of the "Export all +" menu; a number of its own, apart from the image
// list menu's kExportSelectedToFolderCommand to kPropertyItemIdsCommand (transfer/image_list_menu_entries.h).
#define IDM_EXPORT_ONCE 2030
#define IDM_EXPORT_SELECTED_TO_FOLDER 2021

// Timers of the main dialog.
#define TIMER_CLOSE 2000
#define TIMER_APPLY_VIEW 10000
#define TIMER_BUTTON_STATES 10001
#define TIMER_STATUS_TEXT 10006

// The filter panel (a child dialog on the "Options" tab).
#define IDD_FILTER_PANEL 101
#define IDC_DOCUMENTS_INCLUDE 1041
#define IDC_DOCUMENTS_EXCLUDE 1042
#define IDC_IMAGES_INCLUDE 1043
#define IDC_IMAGES_EXCLUDE 1044
#define IDC_DOCUMENTS_INCLUDE_LABEL 1071
#define IDC_DOCUMENTS_GROUP 1072
#define IDC_IMAGES_GROUP 1073
#define IDC_IMAGES_INCLUDE_LABEL 1075
// The panel window itself inside the main dialog; the design gives it no id.
#define IDC_FILTER_PANEL 1091

// The language button and the commands of its menu: 10 + i chooses language i.
#define IDC_LANGUAGE 32800
#define IDM_LANGUAGE_FIRST 10
#define IDM_LANGUAGE_LAST 40
#define IDM_TRANSLATE 1000
#define IDM_LOAD_LANGUAGE_FILE 1001
