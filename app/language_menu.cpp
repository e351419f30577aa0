/*
 * Builds the pop-up menu of the language button, shows it and carries out the chosen command:
 * switching the language, exporting a translation template or loading a translated file.
 * ShowLanguageMenu reaches the menu, the file dialog and the desktop through the
 * LanguageMenuSystem interface, so a test can put a recorder in their place. The texts live in the
 * i18n module, not here; a command changes that state first and then calls updateTexts_ to relabel
 * the dialog.
 */
#include "app/language_menu.h"

#include <commdlg.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/resource_ids.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"

namespace app {
namespace {

// Names of five characters or fewer are placeholders of unused sections.
constexpr std::size_t kShortestLanguageName = 6;
// More entries than this are shown in two columns.
constexpr int kOneColumnEntries = 20;
// The first missing ids are listed with their English text, the later ones by number only.
constexpr int kListedMissing = 9;
// The section index joins the entries while a developer header of this name is in the current folder.
constexpr wchar_t kDeveloperMarker[] = L"AAAA_UC.h";
constexpr char16_t kBreak[] = u"\r\n";

std::u16string Number(long long value) { return platform::AsciiToUtf16(std::to_string(value)); }

// Null and empty both count as no text, so a slot without content is reported as missing.
bool NonEmpty(const char16_t* text) { return text && text[0] != u'\0'; }

class SystemMenuSystem final : public LanguageMenuSystem {
public:
    int TrackMenu(HMENU menu, HWND owner, POINT at) override {
        // TPM_RETURNCMD makes the call return the chosen id instead of sending the owner a
        // WM_COMMAND; 0 means dismissed.
        return static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                               at.x, at.y, 0, owner, nullptr));
    }
    std::optional<std::u16string> AskForLanguageFile() override {
        // Must start as an empty string, because the dialog reads the buffer as its initial file
        // name.
        wchar_t path[MAX_PATH] = {};
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.lpstrFile = path;
        dialog.nMaxFile = MAX_PATH;
        if (!GetOpenFileNameW(&dialog)) return std::nullopt;
        path[MAX_PATH - 1] = L'\0';
        return platform::FromWide(path);
    }
    std::u16string TempFolder() override {
        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        // 0 is a failure; a larger length is the size needed, with no path written. Either gives
        // an empty folder name.
        if (length == 0 || length > MAX_PATH) return {};
        std::u16string text = platform::FromWide(std::wstring_view(folder, length));
        if (!text.empty() && text.back() != u'\\') text += u'\\';
        return text;
    }
    platform::Desktop& Desktop() override { return platform::SystemDesktop(); }
};

}  // namespace

LanguageMenuSystem& SystemLanguageMenuSystem() {
    static SystemMenuSystem system;
    return system;
}

std::u16string LanguageEntryText(int language, std::u16string_view name, int completeness, bool withIndex) {
    std::u16string text;
    if (withIndex) text = Number(language) + u") ";
    text += name;
    text += u" / ";
    text += Number(completeness);
    text += u" %";
    return text;
}

std::u16string TranslationTemplateName() {
    const char16_t* product = i18n::GetProductText(i18n::kProductNameVersion);
    std::u16string name = product ? product : u"";
    // With the product text "Kelvasto 2.45" the result is "translate_Kelvasto_2.45.txt".
    for (char16_t& c : name) {
        if (c == u' ') c = u'_';
    }
    return u"translate_" + name + u".txt";
}

std::u16string TranslationTemplateText() {
    const char16_t* product = i18n::GetProductText(i18n::kProductNameVersion);
    const char16_t* sendBack = i18n::GetProductText(i18n::kProductSendBack);
    const char16_t* reference = i18n::LanguageName(i18n::kReferenceLanguage);
    std::u16string text = u"\r\nPlease don't forget! Write in e-mail subject: Strings for: ";
    text += product ? product : u"";
    text += u" and Language Name : German / Deutsch ";
    text += kBreak;
    text += kBreak;
    text += sendBack ? sendBack : u"";
    text += kBreak;
    text += kBreak;
    text += u"##=";
    text += reference ? reference : u"";
    text += kBreak;
    text += kBreak;
    // Goes in unchanged, in the form the loader reads, so an export that nobody edited loads again
    // as 100 %.
    text += i18n::ReferenceSectionText();
    text += kBreak;
    text += kBreak;
    return text;
}

// Ids without a reference text count neither as present nor as missing. With 120 reference texts
// and 100 of them loaded, the share is 83 (83.3 truncated); nine missing ids get an "id=text"
// line, then comes "...and..." and the other 11 follow as "id,".
std::u16string LanguageFileReport() {
    const i18n::TextTable& loaded = i18n::LoadedFileTexts();
    long long total = 0;
    long long present = 0;
    int missing = 0;
    std::u16string missingList;
    for (int id = 0; id < i18n::kTextSlots; ++id) {
        const char16_t* reference = i18n::LanguageText(i18n::kReferenceLanguage, id);
        if (!NonEmpty(reference)) continue;
        ++total;
        if (NonEmpty(loaded[static_cast<std::size_t>(id)])) {
            ++present;
            continue;
        }
        ++missing;
        if (missing <= kListedMissing) {
            missingList += Number(id) + u"=" + reference + u"\n";
            continue;
        }
        if (missing == kListedMissing + 1) missingList += u"...and...\n";
        missingList += Number(id) + u",";
    }
    // Truncated toward zero, as the floating-point share is.
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(present) * 100.0 / static_cast<double>(total)) : 0;
    std::u16string report = Number(percent) + u" %";
    if (missing > 0) report += u"\n\nmiss:\n" + missingList;
    return report;
}

HMENU LanguageMenu::BuildMenu() const {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    const bool withIndex = GetFileAttributesW(kDeveloperMarker) != INVALID_FILE_ATTRIBUTES;
    const int count = i18n::LanguageCount();
    int entries = 0;
    // The command id carries the section index, not the position in the menu, so skipped names
    // leave gaps in the ids and OnMenuCommand still finds the right language.
    for (int language = 0; language < count; ++language) {
        const char16_t* name = i18n::LanguageName(language);
        if (!name || std::u16string_view(name).size() < kShortestLanguageName) continue;
        const std::u16string text = LanguageEntryText(language, name, i18n::Completeness(language), withIndex);
        const UINT flags = MF_STRING | (language == i18n::CurrentLanguage() ? MF_DISABLED | MF_GRAYED : 0);
        AppendMenuW(menu, flags, static_cast<UINT_PTR>(IDM_LANGUAGE_FIRST + language), platform::AsWide(text));
        ++entries;
    }
    // For 24 entries the break goes to position 14: 14 entries on the left, 10 on the right. The
    // two extra rows on the left balance the tools that are appended below.
    if (entries > kOneColumnEntries) {
        InsertMenuW(menu, static_cast<UINT>(entries / 2 + 2), MF_BYPOSITION | MF_SEPARATOR | MF_MENUBARBREAK, 0,
                    nullptr);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_TRANSLATE, L"Translate");
    AppendMenuW(menu, MF_STRING, IDM_LOAD_LANGUAGE_FILE, L"Load from File (Unicode)");
    return menu;
}

void LanguageMenu::ShowLanguageMenu(HWND owner, HWND button) {
    platform::MenuHandle menu(BuildMenu());
    if (!menu) return;
    RECT rect{};
    POINT at{};
    // Without a button, or when its rectangle cannot be read, the menu opens at the screen's
    // origin.
    if (button && GetWindowRect(button, &rect)) at = {rect.left, rect.bottom};
    // Draws the button as pressed while TrackMenu runs; the release below follows whatever was
    // chosen.
    if (button) SendMessageW(button, BM_SETSTATE, TRUE, 0);
    const int command = system_->TrackMenu(menu.get(), owner, at);
    if (button) SendMessageW(button, BM_SETSTATE, FALSE, 0);
    menu.reset();
    OnMenuCommand(command);
}

void LanguageMenu::OnMenuCommand(int command) {
    if (command >= IDM_LANGUAGE_FIRST && command <= IDM_LANGUAGE_LAST) {
        const int language = command - IDM_LANGUAGE_FIRST;
        i18n::SetCurrentLanguage(language);
        // Has to come before the relabelling: while the loaded file is active its texts replace
        // those of the pack.
        i18n::SetLoadedFileActive(false);
        if (updateTexts_) updateTexts_();
        settings::WriteProgramInt(settings::kLanguageKey, language);
        return;
    }
    if (command == IDM_TRANSLATE) {
        ExportTranslationTemplate();
        return;
    }
    if (command == IDM_LOAD_LANGUAGE_FILE) {
        LoadLanguageFile();
        if (updateTexts_) updateTexts_();
    }
}

void LanguageMenu::ExportTranslationTemplate() {
    const std::u16string path = system_->TempFolder() + TranslationTemplateName();
    const std::u16string text = TranslationTemplateText();
    // Replaced only once the new text is complete; an older template stays whole otherwise.
    platform::WriteUtf16LeFile(path, text);
    // Asked even when the file could not be written, as the user may still have an older one.
    system_->Desktop().OpenAddress(path);
}

void LanguageMenu::LoadLanguageFile() {
    const std::optional<std::u16string> path = system_->AskForLanguageFile();
    // A cancelled dialog leaves earlier loaded texts and their active state as they were.
    if (path) ReadLanguageFile(*path);
}

void LanguageMenu::ReadLanguageFile(std::u16string_view path) {
    std::u16string text;
    // A file that cannot be read counts as empty: the report then lists everything as missing.
    platform::ReadTextFile(path, &text);
    // Stored before the report is made, as LanguageFileReport reads the loaded table. The box is
    // shown before the dialog is relabelled, which OnMenuCommand does after the return.
    i18n::SetLoadedFileText(std::move(text));
    i18n::SetLoadedFileActive(true);
    system_->Desktop().ShowMessageBox(LanguageFileReport(), u"Translate");
}

}  // namespace app
