#include "shell/web_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "platform/utf.h"

namespace {

using shell::WebLink;

// Stands in for the system desktop. Boxes are only counted, because the test needs to know just
// that none appeared.
class RecordingDesktop final : public platform::Desktop {
public:
    void ShowMessageBox(std::u16string_view, std::u16string_view) override { ++boxes; }
    void OpenAddress(std::u16string_view address) override { addresses.emplace_back(address); }
    int boxes = 0;
    std::vector<std::u16string> addresses;
};

// The bias is negative east of UTC, so -60 is UTC+1. The pairs 240 and 241, on both sides of zero,
// fix the limit as inclusive for "eu". Language 0 is tried with a far zone and with result 0,
// either of which would give "com" for another language.
TEST(WebLinks, TopLevelDomainFollowsLanguageAndTimeZone) {
    struct Case {
        int language;
        int zoneResult;
        int bias;
        std::u16string_view address;
    };
    const Case cases[] = {
        {0, 1, -60, u"http://www.kelvasto.de"},  // German whatever the zone
        {0, 1, 300, u"http://www.kelvasto.de"},   {0, 0, 0, u"http://www.kelvasto.de"},
        {1, 1, -60, u"http://www.kelvasto.eu"},                                             // UTC+1
        {1, 2, -60, u"http://www.kelvasto.eu"},   {1, 1, 300, u"http://www.kelvasto.com"},  // UTC-5
        {1, 0, -60, u"http://www.kelvasto.com"},                                            // no daylight-saving data
        {2, 1, -240, u"http://www.kelvasto.eu"},  {2, 1, 240, u"http://www.kelvasto.eu"},
        {2, 1, -241, u"http://www.kelvasto.com"}, {2, 1, 241, u"http://www.kelvasto.com"},
        {19, 1, 0, u"http://www.kelvasto.eu"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its three inputs, as the rows have no titles.
        SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.zoneResult) + " " + std::to_string(c.bias));
        EXPECT_EQ(shell::HomepageAddressFor(c.language, c.zoneResult, c.bias), c.address);
    }
}

// The home page and the FAQ base use different domains, so the FAQ row fails if it is built on the
// home page. Languages 3 and 7 show that every language tried other than 0 gets the English path
// words.
TEST(WebLinks, AddressTable) {
    const std::u16string_view home = u"http://www.kelvasto.eu";
    const std::u16string_view faq = u"http://www.kelvasto.de/";
    struct Case {
        WebLink which;
        int language;
        std::u16string_view address;
    };
    const Case cases[] = {
        {WebLink::kMoreFreeware, 1, u"http://www.kelvasto.eu"},
        {WebLink::kProgramPage, 1, u"http://www.kelvasto.eu?seite=Freeware/Kelvasto"},
        {WebLink::kLicense, 0, u"http://www.kelvasto.eu?seite=Freeware/Kelvasto/Lizenz"},
        {WebLink::kLicense, 1, u"http://www.kelvasto.eu?seite=Freeware/Kelvasto/Eula"},
        {WebLink::kLicense, 7, u"http://www.kelvasto.eu?seite=Freeware/Kelvasto/Eula"},
        {WebLink::kFaq, 1, u"http://www.kelvasto.de/?faq-Kelvasto&faq=0"},
        {WebLink::kDonate, 1, u"http://www.kelvasto.eu?PayPal&Program=Kelvasto"},
        {WebLink::kThanks, 0, u"http://www.kelvasto.eu/?seite=Freeware/Kelvasto/Portable/Danke"},
        {WebLink::kThanks, 3, u"http://www.kelvasto.eu/?seite=Freeware/Kelvasto/Portable/Thanks"},
        {WebLink::kUninstall, 1, u"http://www.kelvasto.eu?seite=Freeware/Kelvasto/Uninstall"},
        {WebLink::kSettingsWriteError, 1, u"http://www.kelvasto.eu/?seite=Freeware/Kelvasto#Portable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.address));
        EXPECT_EQ(shell::WebAddressFor(c.which, home, c.language, faq), c.address);
    }
}

// The blanks sit inside and at the end of the home page, which shows that the removal covers more
// than the program's name.
TEST(WebLinks, DonateAddressHasNoBlanks) {
    const std::u16string address = shell::WebAddressFor(WebLink::kDonate, u"http://www.kel vasto.de ", 1, u"");
    EXPECT_EQ(address, u"http://www.kelvasto.de?PayPal&Program=Kelvasto");
}

TEST(WebLinks, OpenUsesTheCurrentLanguageAndThePack) {
    // The current language is shared by the whole process, so it is saved here and put back before
    // the checks; a failing one then cannot leave language 0 set for later tests.
    const int before = i18n::CurrentLanguage();
    ASSERT_TRUE(i18n::LoadLanguagePack());
    i18n::SetCurrentLanguage(0);
    RecordingDesktop desktop;
    shell::OpenWebAddress(WebLink::kLicense, desktop);
    shell::OpenWebAddress(WebLink::kFaq, desktop);
    i18n::SetCurrentLanguage(before);
    // Must stop the test on a wrong count, as the next lines index the list.
    ASSERT_EQ(desktop.addresses.size(), 2u);
    EXPECT_EQ(desktop.addresses[0], u"http://www.kelvasto.de?seite=Freeware/Kelvasto/Lizenz");
    // Product text kProductFaqAddress of the pack gives the FAQ's address.
    EXPECT_EQ(desktop.addresses[1], u"http://www.kelvasto.de/?faq-Kelvasto&faq=0");
    EXPECT_EQ(desktop.boxes, 0);
    // The language is restored by now and the real time zone is read, so the domain depends on the
    // machine. The first 20 characters end just before it.
    EXPECT_EQ(shell::WebAddress(WebLink::kUninstall).substr(0, 20), u"http://www.kelvasto.");
}

}  // namespace
