#include "app/program_menu.h"

#include <cwchar>

#include "catalogue/image_scan.h"
#include "export/export_worker.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/system_info.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/web_links.h"

namespace app {
namespace {

constexpr std::u16string_view kProgramName = shell::kProgramName;
// The first build of Windows 10 with a dark mode for programs (version 1809).
constexpr long kFirstDarkModeBuild = 17763;

// The info box's paragraphs.
constexpr int kInfoParagraphs[] = {i18n::kTextInfoParagraph1, i18n::kTextInfoParagraph2, i18n::kTextInfoParagraph3,
                                   i18n::kTextInfoParagraph4};

// The menu's layout, top to bottom. The "Folder" submenu holds the entries between its begin and end.
enum class Slot { kItem, kSeparator, kFolderBegin, kFolderEnd };
// The id is a command id for kItem and 0 for the other slots, where it is not read.
struct Layout {
    Slot slot;
    int id;
};
// Build creates the menu from this table and UpdateTexts walks it again to label the items. A new
// item therefore also needs a label in ProgramMenuLabel, which otherwise yields an empty text, and
// a case in OnCommand, which otherwise returns false.
constexpr Layout kLayout[] = {
    {Slot::kItem, kMenuInfo},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuSendTo},
    {Slot::kItem, kMenuEditSendTo},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuExplorerContextMenu},
    {Slot::kItem, kMenuShowMessageList},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuUninstall},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuDarkTheme},
    {Slot::kItem, kMenuGradientPaint},
    {Slot::kSeparator, 0},
    {Slot::kFolderBegin, 0},
    {Slot::kItem, kMenuProgramFolder},
    {Slot::kItem, kMenuIniFolder},
    {Slot::kItem, kMenuIniFile},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuTempFolder},
    {Slot::kFolderEnd, 0},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuDefender},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuFaq},
    {Slot::kItem, kMenuDonate},
    {Slot::kItem, kMenuProgramPage},
    {Slot::kItem, kMenuLicense},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuRecommend},
    {Slot::kItem, kMenuSendProgram},
    {Slot::kSeparator, 0},
    {Slot::kItem, kMenuExit},
};

std::u16string Text(int id) { return i18n::GetText(id); }

// The e-mail labels name the program through the placeholder "#AP#".
std::u16string WithProgramName(std::u16string text) {
    // Replaces each occurrence, not just the first: with a program named "Abc", "Get #AP#, #AP# is
    // here" becomes "Get Abc, Abc is here".
    static constexpr std::u16string_view kPlaceholder = u"#AP#";
    std::size_t at = 0;
    while ((at = text.find(kPlaceholder, at)) != std::u16string::npos) {
        text.replace(at, kPlaceholder.size(), kProgramName);
        // Continues behind the inserted name, so the search never looks at replaced text again and
        // the loop ends even if the name held the placeholder.
        at += kProgramName.size();
    }
    return text;
}

// The part of a path before its last "\" (the whole path when it has none).
std::u16string FolderOf(std::u16string_view path) {
    // For "C:\Tools\a.ini" the last backslash is at index 8, so the result is "C:\Tools", without
    // the trailing backslash.
    const std::size_t slash = path.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(0, slash));
}

// Returns true only if the value exists and is a REG_DWORD; the type filter makes RegGetValueW
// fail for other types. Callers must not rely on the result after false.
bool ReadRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD* result) {
    DWORD bytes = sizeof(*result);
    return RegGetValueW(root, key, value, RRF_RT_REG_DWORD, nullptr, result, &bytes) == ERROR_SUCCESS;
}

// Windows stores the build number as a string, so it is read as text and parsed, for example
// "19045" to 19045. A failed read gives 0, which is below kFirstDarkModeBuild and so counts as a
// system without a dark mode.
long WindowsBuildNumber() {
    wchar_t text[32] = {};
    // The size is in bytes, not characters, and leaves out the last of the 32 characters so that
    // there is room for a terminator.
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentBuildNumber",
                     RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
        return 0;
    }
    text[31] = L'\0';
    return std::wcstol(text, nullptr, 10);
}

void SetItemText(HMENU menu, UINT item, BOOL byPosition, const std::u16string& text) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(platform::AsWide(text));
    SetMenuItemInfoW(menu, item, byPosition, &info);
}

void SetMark(HMENU menu, int id, bool marked) {
    CheckMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (marked ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

// Only the presence of the theme value counts here, not its content: a system set to light apps
// still offers the dark mode.
bool SystemOffersDarkMode() {
    if (WindowsBuildNumber() < kFirstDarkModeBuild) return false;
    DWORD lightTheme = 0;
    return ReadRegistryDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                             L"AppsUseLightTheme", &lightTheme);
}

bool SystemAppsUseDarkTheme() {
    if (WindowsBuildNumber() < kFirstDarkModeBuild) return false;
    DWORD lightTheme = 1;
    // The value is inverted: 0 means dark apps, 1 means light ones. A missing value gives false,
    // so the light theme is assumed.
    return ReadRegistryDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                             L"AppsUseLightTheme", &lightTheme) &&
           lightTheme == 0;
}

std::u16string ProgramMenuLabel(int id) {
    switch (id) {
        case kMenuInfo:
            return Text(i18n::kTextInfo);
        case kMenuSendTo:
            return Text(i18n::kTextSendTo);
        case kMenuEditSendTo:
            return Text(i18n::kTextEditSendTo);
        case kMenuExplorerContextMenu:
            return Text(i18n::kTextExplorerContextMenu);
        case kMenuShowMessageList:
            return Text(i18n::kTextShowMessageList);
        case kMenuUninstall:
            return Text(i18n::kTextUninstall);
        case kMenuDarkTheme:
            return Text(i18n::kTextDarkTheme);
        case kMenuGradientPaint:
            return Text(i18n::kTextGradientPaint);
        case kMenuProgramFolder:
            return std::u16string(kProgramName) + u".exe/..";
        case kMenuIniFolder:
            return std::u16string(kProgramName) + u".ini/..";
        case kMenuIniFile:
            return std::u16string(kProgramName) + u".ini";
        case kMenuTempFolder:
            return Text(i18n::kTextTempFolder);
        case kMenuDefender:
            return Text(i18n::kTextDefender);
        case kMenuFaq:
            return u"FAQ";
        case kMenuDonate:
            return Text(i18n::kTextDonate);
        case kMenuProgramPage:
            return std::u16string(kProgramName) + u" " + Text(i18n::kTextHomepage);
        case kMenuLicense:
            return Text(i18n::kTextLicense);
        case kMenuRecommend:
            return WithProgramName(Text(i18n::kTextRecommend));
        case kMenuSendProgram:
            return WithProgramName(Text(i18n::kTextSendProgram));
        case kMenuExit:
            return Text(i18n::kTextExit);
        default:
            return {};
    }
}

ProgramMenu::ProgramMenu(ProgramMenuHost& host)
    : ProgramMenu(host, SystemOffersDarkMode(), platform::SystemDesktop()) {}

ProgramMenu::ProgramMenu(ProgramMenuHost& host, bool darkModeOffered, platform::Desktop& desktop)
    : host_(host), darkModeOffered_(darkModeOffered), desktop_(desktop) {
    shell_.SetDesktop(desktop_);
    Build();
}

ProgramMenu::~ProgramMenu() {
    if (!bar_ || !attachedTo_) return;
    // A destroyed window has destroyed its menu; a living one gives it back first.
    if (!IsWindow(attachedTo_) || GetMenu(attachedTo_) != bar_.get()) {
        bar_.release();
        return;
    }
    SetMenu(attachedTo_, nullptr);
}

void ProgramMenu::Build() {
    platform::MenuHandle bar(CreateMenu());
    platform::MenuHandle popup(CreatePopupMenu());
    platform::MenuHandle folder(CreatePopupMenu());
    if (!bar || !popup || !folder) return;
    bar_ = std::move(bar);
    // Appended below, the popup belongs to the bar and the folder submenu to the popup.
    popup_ = popup.release();
    folderMenu_ = folder.release();
    HMENU target = popup_;
    for (const Layout& entry : kLayout) {
        switch (entry.slot) {
            case Slot::kItem:
                if (entry.id == kMenuDarkTheme && !darkModeOffered_) break;
                AppendMenuW(target, MF_STRING, static_cast<UINT_PTR>(entry.id), L"");
                break;
            case Slot::kSeparator:
                AppendMenuW(target, MF_SEPARATOR, 0, nullptr);
                break;
            case Slot::kFolderBegin:
                target = folderMenu_;
                break;
            case Slot::kFolderEnd:
                target = popup_;
                // From here on the popup owns the submenu and destroys it with itself.
                AppendMenuW(popup_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(folderMenu_), L"");
                break;
        }
    }
    AppendMenuW(bar_.get(), MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup_),
                platform::AsWide(std::u16string(kProgramName)));
    UpdateTexts();
}

bool ProgramMenu::Attach() {
    if (!bar_) return false;
    const HWND owner = host_.MenuOwner();
    if (!owner || !SetMenu(owner, bar_.get())) return false;
    attachedTo_ = owner;
    return true;
}

void ProgramMenu::UpdateTexts() {
    if (!popup_) return;
    for (const Layout& entry : kLayout) {
        if (entry.slot != Slot::kItem) continue;
        const bool inFolder =
            GetMenuState(folderMenu_, static_cast<UINT>(entry.id), MF_BYCOMMAND) != static_cast<UINT>(-1);
        SetItemText(inFolder ? folderMenu_ : popup_, static_cast<UINT>(entry.id), FALSE, ProgramMenuLabel(entry.id));
    }
    const int count = GetMenuItemCount(popup_);
    for (int position = 0; position < count; ++position) {
        if (GetSubMenu(popup_, position) == folderMenu_) {
            SetItemText(popup_, static_cast<UINT>(position), TRUE, Text(i18n::kTextFolder));
        }
    }
    if (attachedTo_ && IsWindow(attachedTo_) && GetMenu(attachedTo_) == bar_.get()) DrawMenuBar(attachedTo_);
}

bool ProgramMenu::OnInitMenuPopup(HMENU popup) {
    if (!popup_ || popup != popup_) return false;
    SetMark(popup_, kMenuShowMessageList, settings::Settings().showWarningList.value != 0);
    SetMark(popup_, kMenuGradientPaint,
            settings::ReadProgramInt(settings::kSoftPaintKey, settings::kSoftPaintDefault) != 0);
    if (darkModeOffered_) {
        SetMark(popup_, kMenuDarkTheme,
                settings::ReadProgramInt(settings::kDisableDarkThemeKey, settings::kDisableDarkThemeDefault) == 0);
    }
    SetMark(popup_, kMenuSendTo, shell_.SendToMarked());
    SetMark(popup_, kMenuExplorerContextMenu, shell_.ContextMenuMarked());
    SetMark(popup_, kMenuDefender, shell_.FolderAccessMarked());
    return true;
}

bool ProgramMenu::OnCommand(int id) {
    try {
        switch (id) {
            case kMenuInfo:
                ShowInfo();
                return true;
            case kMenuShowMessageList:
                ToggleMessageList();
                return true;
            case kMenuGradientPaint:
                ToggleGradientPaint();
                return true;
            case kMenuDarkTheme:
                // Absent from the menu without a dark mode; a stray command does nothing then.
                if (darkModeOffered_) ToggleDarkTheme();
                return true;
            case kMenuProgramFolder:
                host_.OpenWithShell(FolderOf(platform::ModuleFileName()));
                return true;
            case kMenuIniFolder:
                host_.OpenWithShell(FolderOf(settings::IniPath()));
                return true;
            case kMenuIniFile:
                host_.OpenWithShell(settings::IniPath());
                return true;
            case kMenuTempFolder:
                OpenTempFolder();
                return true;
            case kMenuFaq:
                shell::OpenWebAddress(shell::WebLink::kFaq, desktop_);
                return true;
            case kMenuDonate:
                shell::OpenWebAddress(shell::WebLink::kDonate, desktop_);
                return true;
            case kMenuProgramPage:
                shell::OpenWebAddress(shell::WebLink::kProgramPage, desktop_);
                return true;
            case kMenuLicense:
                shell::OpenWebAddress(shell::WebLink::kLicense, desktop_);
                return true;
            case kMenuSendTo:
                shell_.ToggleSendTo();
                return true;
            case kMenuEditSendTo:
                shell_.EditSendTo();
                return true;
            case kMenuExplorerContextMenu:
                shell_.ToggleContextMenu();
                return true;
            case kMenuUninstall:
                shell_.Uninstall(host_.MenuOwner());
                return true;
            case kMenuDefender:
                shell_.AllowFolderAccess();
                return true;
            case kMenuRecommend:
                shell_.Recommend(host_.MenuOwner());
                return true;
            case kMenuSendProgram:
                shell_.SendProgram(host_.MenuOwner());
                return true;
            default:
                return false;
        }
    } catch (...) {
        return true;
    }
}

void ProgramMenu::ShowInfo() {
    std::u16string text;
    for (const int paragraph : kInfoParagraphs) {
        text += i18n::WithLineBreaks(Text(paragraph));
        text += u"\r\n\r\n";
    }
    host_.ShowInfoBox(text, Text(i18n::kTextOptions));
}

void ProgramMenu::ToggleMessageList() {
    settings::IntSetting& setting = settings::Settings().showWarningList;
    setting.Set(setting.value != 0 ? 0 : 1);
    // Reads the setting again after Set, so the host shows the state that is now held rather than
    // the one asked for.
    host_.ShowMessageList(setting.value != 0);
}

void ProgramMenu::ToggleGradientPaint() {
    const int current = settings::ReadProgramInt(settings::kSoftPaintKey, settings::kSoftPaintDefault);
    // Any value other than 0 counts as on, so 1 and 5 both turn into 0, and 0 turns into 1. It is
    // written before the repaint so that painting can pick up the new value.
    settings::WriteProgramInt(settings::kSoftPaintKey, current != 0 ? 0 : 1);
    host_.RepaintChrome();
}

void ProgramMenu::ToggleDarkTheme() {
    const int current = settings::ReadProgramInt(settings::kDisableDarkThemeKey, settings::kDisableDarkThemeDefault);
    // Here 1 switches the dark theme off: a stored 0 becomes 1 and the theme is disabled. The
    // write must come before the restart, or the new instance would start with the old value.
    settings::WriteProgramInt(settings::kDisableDarkThemeKey, current != 0 ? 0 : 1);
    // The theme is prepared once at start-up, so a new instance takes the change.
    host_.RestartProgram(kDarkThemeRestartExitCode);
}

void ProgramMenu::OpenTempFolder() {
    const std::u16string folder = catalogue::TempImageFolder();
    // The folder may not exist yet, so it is created before the shell is asked to open it.
    exporter::CreateFolderPath(folder);
    host_.OpenWithShell(folder);
}

}  // namespace app
