#pragma once

#include <string>
#include <string_view>

#include "platform/desktop.h"

// The addresses of the maker's web site that buttons, menu items, the uninstall command and the
// settings write-error report open in the browser.
namespace shell {

inline constexpr std::u16string_view kProgramName = u"Kelvasto";

enum class WebLink {
    kMoreFreeware,        // "More Freeware" button: the home page
    kProgramPage,         // program menu, the program's own page
    kLicense,             // program menu "License"
    kFaq,                 // program menu "FAQ"
    kDonate,              // status bar or program menu "Donate"
    kThanks,              // link button in the status bar
    kUninstall,           // after the uninstall command
    kSettingsWriteError,  // after the settings "Write Error" box
};

// The maker's address ("http://www.kelvasto." and a top-level domain, no trailing slash): "de"
// for language 0; otherwise "com" when the time-zone call answered 0 (no daylight-saving data) or
// the bias is more than 240 minutes from UTC, else "eu".
std::u16string HomepageAddressFor(int languageIndex, int timeZoneResult, int biasMinutes);

// HomepageAddressFor with the current language and the system's time zone.
std::u16string HomepageAddress();

// The address of one link. faqBase is the web address of the language pack's product text kProductFaqAddress.
std::u16string WebAddressFor(WebLink which, std::u16string_view homepage, int languageIndex,
                             std::u16string_view faqBase);

// WebAddressFor with the current language, the system's time zone and the loaded language pack.
std::u16string WebAddress(WebLink which);

// Builds the address and asks the shell to open it; whether a browser came up is not reported.
void OpenWebAddress(WebLink which);
void OpenWebAddress(WebLink which, platform::Desktop& desktop);

}  // namespace shell
