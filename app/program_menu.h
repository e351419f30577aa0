#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/win32/handles.h"
#include "shell/win32/shell_commands.h"

// The program menu: a menu bar with one entry, "Kelvasto", holding the program's commands (info,
// shell integration, the message list, the interface chrome, folders, web links, e-mail, exit).
namespace app {

// Command ids of the program menu. The menu is built at run time.
inline constexpr int kMenuInfo = 32776;
inline constexpr int kMenuSendTo = 32797;
inline constexpr int kMenuEditSendTo = 32799;
inline constexpr int kMenuExplorerContextMenu = 32811;
inline constexpr int kMenuShowMessageList = 34446;
inline constexpr int kMenuUninstall = 34444;
inline constexpr int kMenuDarkTheme = 55305;
inline constexpr int kMenuGradientPaint = 55306;
inline constexpr int kMenuProgramFolder = 32918;
inline constexpr int kMenuIniFolder = 32919;
inline constexpr int kMenuIniFile = 32920;
inline constexpr int kMenuTempFolder = 34445;
inline constexpr int kMenuDefender = 32921;
inline constexpr int kMenuFaq = 32794;
inline constexpr int kMenuDonate = 32793;
inline constexpr int kMenuProgramPage = 32795;
inline constexpr int kMenuLicense = 129;
inline constexpr int kMenuRecommend = 32922;
inline constexpr int kMenuSendProgram = 32923;
// The close sequence's command: the dialog handles it, not the menu.
inline constexpr int kMenuExit = 2;

// The exit code of the instance that ends after "Dark Theme" started a new one.
inline constexpr int kDarkThemeRestartExitCode = 65278;

// What the menu needs from the window it belongs to. Interface thread only.
class ProgramMenuHost {
public:
    virtual ~ProgramMenuHost() = default;
    // The window whose menu bar the menu becomes; it owns the info box.
    virtual HWND MenuOwner() = 0;
    // "m_show_warning_list" has been toggled and written: show or hide the message list and lay
    // the controls out again.
    virtual void ShowMessageList(bool shown) = 0;
    // "soft_paint" has been toggled and written: repaint the menu bar, the rebar, the status bar
    // and the whole window with the new value.
    virtual void RepaintChrome() = 0;
    // Asks the shell to "open" a file or folder; a failure is not reported.
    virtual void OpenWithShell(std::u16string_view path) = 0;
    // A modal box owned by MenuOwner() with only an OK button.
    virtual void ShowInfoBox(std::u16string_view text, std::u16string_view caption) = 0;
    // Starts the program file again with the shell verb "open", then posts the quit message with
    // the exit code.
    virtual void RestartProgram(int exitCode) = 0;
};

// True when the system offers a dark mode for programs: Windows 10 1809 (build 17763) or later,
// with the user's "AppsUseLightTheme" choice present. Wine has no such value.
bool SystemOffersDarkMode();
// True when the system offers a dark mode and the user chose it for programs.
bool SystemAppsUseDarkTheme();

// The menu bar and its commands. Built with its texts in the current language when constructed;
// the menu handles stay valid for the object's life.
class ProgramMenu {
public:
    // With the system's dark-mode answer and the system desktop for the web links.
    explicit ProgramMenu(ProgramMenuHost& host);
    // "Dark Theme" is present only when darkModeOffered; web pages open through the desktop.
    ProgramMenu(ProgramMenuHost& host, bool darkModeOffered, platform::Desktop& desktop);
    // Destroys the menu unless it went with the window it was attached to.
    ~ProgramMenu();
    ProgramMenu(const ProgramMenu&) = delete;
    ProgramMenu& operator=(const ProgramMenu&) = delete;

    // Makes the menu bar the menu of MenuOwner() (SetMenu). From then on the window destroys it
    // with itself. False when there is no menu or the window refused it.
    bool Attach();
    // The menu bar and the popup of its one entry; null when the menu could not be created.
    HMENU MenuBar() const { return bar_.get(); }
    HMENU ProgramPopup() const { return popup_; }
    bool DarkThemeItemPresent() const { return darkModeOffered_; }
    // The shell commands behind the menu (Send-To, context menu, Defender, uninstall, mails).
    shell::ShellCommands& Shell() { return shell_; }

    // Relabels every item from the language pack (after a language change) and redraws the bar.
    void UpdateTexts();
    // WM_INITMENUPOPUP: sets the marks when `popup` is the program popup; false for other menus.
    bool OnInitMenuPopup(HMENU popup);
    // WM_COMMAND: acts on one of the menu's commands and answers true; false for other ids and for
    // kMenuExit, which the dialog's close sequence handles. Never throws.
    bool OnCommand(int id);

private:
    void Build();
    void ShowInfo();
    void ToggleMessageList();
    void ToggleGradientPaint();
    void ToggleDarkTheme();
    void OpenTempFolder();

    ProgramMenuHost& host_;
    bool darkModeOffered_;
    platform::Desktop& desktop_;
    shell::ShellCommands shell_;
    platform::MenuHandle bar_;
    HMENU popup_ = nullptr;
    HMENU folderMenu_ = nullptr;
    // The window the bar was attached to (it destroys the menu with itself).
    HWND attachedTo_ = nullptr;
};

// The label of a menu command in the current language; empty for an id that is not the menu's.
std::u16string ProgramMenuLabel(int id);

}  // namespace app
