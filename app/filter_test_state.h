#pragma once

#include <windows.h>

#include "filters/patterns.h"
#include "platform/win32/wide.h"
#include "settings/settings_store.h"

namespace app_tests {

// The filters and their histories are process-wide and live in the settings file: a test that
// starts a dialog begins from a first run's filter panel.
inline void ResetFilterState() {
    const std::wstring ini = platform::ToWide(settings::IniPath());
    for (const wchar_t* section : {L"Documents_Include", L"Documents_Exclude", L"Images_Include", L"Images_Exclude"}) {
        WritePrivateProfileStringW(section, nullptr, nullptr, ini.c_str());
    }
    filters::SetFilterPatterns({}, {});
}

}  // namespace app_tests
