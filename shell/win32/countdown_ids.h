#pragma once

// Resource ids of the after-export countdown. Read by the C++ code and by the resource compiler,
// so this header holds plain #defines only.
#define IDD_COUNTDOWN 152
#define IDC_COUNTDOWN_TEXT 1060
