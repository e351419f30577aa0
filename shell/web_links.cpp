#include "shell/web_links.h"

#include <algorithm>

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/system_info.h"

namespace shell {
namespace {

// Within four hours of UTC the European site is the nearer one.
constexpr int kEuropeanBiasLimit = 240;

std::u16string Join(std::initializer_list<std::u16string_view> parts) {
    std::u16string text;
    for (const std::u16string_view part : parts) text.append(part);
    return text;
}

}  // namespace

// Language 0 is tested first, so the zone cannot change its domain. Both bias comparisons are
// strict: 240 still gives "eu", 241 gives "com".
std::u16string HomepageAddressFor(int languageIndex, int timeZoneResult, int biasMinutes) {
    std::u16string_view domain = u"eu";
    if (languageIndex == 0) {
        domain = u"de";
    } else if (timeZoneResult == 0 || biasMinutes < -kEuropeanBiasLimit || biasMinutes > kEuropeanBiasLimit) {
        domain = u"com";
    }
    return Join({u"http://", u"www.kelvasto", u".", domain});
}

std::u16string HomepageAddress() {
    const platform::TimeZoneBias zone = platform::ReadTimeZoneBias();
    return HomepageAddressFor(i18n::CurrentLanguage(), zone.result, zone.biasMinutes);
}

// Some links put a slash before the "?" and others do not. The home page has no trailing slash, so
// each link's own text decides this.
std::u16string WebAddressFor(WebLink which, std::u16string_view homepage, int languageIndex,
                             std::u16string_view faqBase) {
    const bool german = languageIndex == 0;
    switch (which) {
        case WebLink::kMoreFreeware:
            return std::u16string(homepage);
        case WebLink::kProgramPage:
            return Join({homepage, u"?seite=Freeware/", kProgramName});
        case WebLink::kLicense:
            return Join({homepage, u"?seite=Freeware/", kProgramName, german ? u"/Lizenz" : u"/Eula"});
        case WebLink::kFaq:
            return Join({faqBase, u"?faq-", kProgramName, u"&faq=0"});
        case WebLink::kDonate: {
            std::u16string address = Join({homepage, u"?PayPal&", u"Program=", kProgramName});
            // Removes blanks from the whole address, including the home page part.
            address.erase(std::remove(address.begin(), address.end(), u' '), address.end());
            return address;
        }
        case WebLink::kThanks:
            return Join({homepage, u"/?seite=Freeware/", kProgramName, u"/Portable/", german ? u"Danke" : u"Thanks"});
        case WebLink::kUninstall:
            return Join({homepage, u"?seite=Freeware/", kProgramName, u"/Uninstall"});
        case WebLink::kSettingsWriteError:
            return Join({homepage, u"/?seite=Freeware/", kProgramName, u"#Portable"});
    }
    // Reached only by a value outside the enumeration, which gets the home page.
    return std::u16string(homepage);
}

std::u16string WebAddress(WebLink which) {
    const char16_t* faqBase = which == WebLink::kFaq ? i18n::GetProductText(i18n::kProductFaqAddress) : nullptr;
    return WebAddressFor(which, HomepageAddress(), i18n::CurrentLanguage(),
                         faqBase != nullptr ? std::u16string_view(faqBase) : std::u16string_view());
}

// Binds the system desktop; the overload taking a desktop lets a caller substitute another.
void OpenWebAddress(WebLink which) { OpenWebAddress(which, platform::SystemDesktop()); }

void OpenWebAddress(WebLink which, platform::Desktop& desktop) { desktop.OpenAddress(WebAddress(which)); }

}  // namespace shell
