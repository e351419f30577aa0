#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

// The language menu of the language button: one entry per language with its completeness, then
// "Translate" (writes and opens the translation template) and "Load from File (Unicode)".
namespace app {

// What the menu asks of the system; tests give their own.
class LanguageMenuSystem {
public:
    virtual ~LanguageMenuSystem() = default;
    // Shows the pop-up menu at the screen point, owned by the window; the chosen command, or 0.
    virtual int TrackMenu(HMENU menu, HWND owner, POINT at) = 0;
    // The open-file dialog (no owner, no filter, paths up to 260 characters); none when cancelled.
    virtual std::optional<std::u16string> AskForLanguageFile() = 0;
    // The user's temporary folder, ending in "\".
    virtual std::u16string TempFolder() = 0;
    // Message boxes and the shell's "open".
    virtual platform::Desktop& Desktop() = 0;
};

LanguageMenuSystem& SystemLanguageMenuSystem();

// The portable texts of the menu.
// "%s / %d %%", or "%d) %s / %d %%" with the section index.
std::u16string LanguageEntryText(int language, std::u16string_view name, int completeness, bool withIndex);
// "translate_" + product text kProductNameVersion with blanks as '_' + ".txt".
std::u16string TranslationTemplateName();
// The template: instructions, the name of language section 1 and its whole text.
std::u16string TranslationTemplateText();
// The completeness report of the loaded-file texts against the reference language.
std::u16string LanguageFileReport();

class LanguageMenu {
public:
    // `updateTexts` relabels the dialog after a language change or a file load.
    LanguageMenu(LanguageMenuSystem& system, std::function<void()> updateTexts)
        : system_(&system), updateTexts_(std::move(updateTexts)) {}

    void SetSystem(LanguageMenuSystem& system) { system_ = &system; }

    // Builds the menu below the button, lets the user choose, releases the button and acts.
    void ShowLanguageMenu(HWND owner, HWND button);
    // Acts on a command of the menu; 0 and unknown commands do nothing.
    void OnMenuCommand(int command);
    // Builds the pop-up menu (the caller destroys it).
    HMENU BuildMenu() const;

    // The template file in the temporary folder, then the shell's "open" of it.
    void ExportTranslationTemplate();
    void LoadLanguageFile();
    void ReadLanguageFile(std::u16string_view path);

private:
    LanguageMenuSystem* system_;
    std::function<void()> updateTexts_;
};

}  // namespace app
