#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The named settings the program keeps in section "Program" of the INI file, with their defaults
// and the clamps applied on load, and the few values read and written by key.
namespace settings {

// Names are kept in 64 characters with the terminator: a longer name is cut to 63, and the cut
// name is the INI key.
inline constexpr std::size_t kSettingNameSize = 64;
using SettingName = std::array<char16_t, kSettingNameSize>;

// An integer setting: the owning code reads and assigns value directly.
struct IntSetting {
    IntSetting(std::u16string_view settingName, int defaultValue);
    std::u16string_view Name() const;
    // Holds a new value and writes it at once; nothing is written when it equals the held one.
    // True when written.
    bool Set(int newValue);

    int value;
    SettingName name;
};

// A string setting, changed only through Set.
class StringSetting {
public:
    StringSetting(std::u16string_view settingName, std::u16string_view defaultText);
    std::u16string_view Name() const;
    const std::u16string& Value() const { return value_; }
    // Replaces the value and writes it at once when the text differs (exactly). True when written.
    bool Set(std::u16string_view text);
    // Reads the stored text, the held value being the default, through a buffer of 1034 characters.
    void Load();
    // The same, with every "<newline>" of the stored text turned into CR LF (watermark text).
    void LoadMultiline();

private:
    SettingName name_;
    std::u16string value_;
};

// The integer settings' keys, compiled-in defaults and load clamps.
struct IntSettingRule {
    std::u16string_view key;
    int defaultValue;
    bool clamped;
    int minValue;
    int maxValue;
};
inline constexpr IntSettingRule kListMode{u"m_list_mode", 0, false, 0, 0};
inline constexpr IntSettingRule kShowWarningList{u"m_show_warning_list", 0, false, 0, 0};
inline constexpr IntSettingRule kWatermarkUse{u"m_watermark_use", 0, false, 0, 0};
inline constexpr IntSettingRule kWatermarkMode{u"m_watermark_mode", 0, false, 0, 0};
inline constexpr IntSettingRule kWatermarkColor{u"m_watermark_color", 0xFFFFFF, false, 0, 0};
// The key's spelling is the one the INI files have always had.
inline constexpr IntSettingRule kWatermarkTransparent{u"m_watermark_tranparent", 30, true, 20, 100};
inline constexpr IntSettingRule kWatermarkBold{u"m_watermark_bold", 1, false, 0, 0};
inline constexpr IntSettingRule kWatermarkItalic{u"m_watermark_italic", 1, false, 0, 0};

// A loaded value after the rule's clamp: raised to the minimum, then lowered to the maximum.
int ClampOnLoad(const IntSettingRule& rule, int value);

// The setting objects. Each holds its default until loaded.
struct ProgramSettings {
    IntSetting listMode{kListMode.key, kListMode.defaultValue};
    IntSetting showWarningList{kShowWarningList.key, kShowWarningList.defaultValue};
    IntSetting watermarkUse{kWatermarkUse.key, kWatermarkUse.defaultValue};
    IntSetting watermarkMode{kWatermarkMode.key, kWatermarkMode.defaultValue};
    IntSetting watermarkColor{kWatermarkColor.key, kWatermarkColor.defaultValue};
    IntSetting watermarkTransparent{kWatermarkTransparent.key, kWatermarkTransparent.defaultValue};
    IntSetting watermarkBold{kWatermarkBold.key, kWatermarkBold.defaultValue};
    IntSetting watermarkItalic{kWatermarkItalic.key, kWatermarkItalic.defaultValue};
    StringSetting watermarkFont{u"m_watermark_font", u"Tahoma"};
    StringSetting watermarkText{u"m_watermark_text", u"COPY"};
    // Read each time the command that uses them runs (StringSetting::Load).
    StringSetting lastFolder{u"m_last_folder", u""};
    StringSetting lastExportFolder{u"m_last_export_folder", u""};
};

// The process-wide settings, created on first use and kept until the process ends.
ProgramSettings& Settings();

// The load of the main dialog's control creation: every integer setting with its held value as the
// default, then clamped; the watermark font and text, the text's "<newline>" turned into CR LF.
void LoadDialogSettings(ProgramSettings& settings);

// "<newline>" in a stored watermark text becomes CR LF.
std::u16string DecodeWatermarkText(std::u16string_view stored);

// Values read and written by key.
inline constexpr std::u16string_view kTheProgramSection = u"TheProgram";
inline constexpr std::u16string_view kLanguageKey = u"lng";
inline constexpr std::u16string_view kDisableDarkThemeKey = u"disable_dark_theme";
inline constexpr std::u16string_view kSoftPaintKey = u"soft_paint";
inline constexpr std::u16string_view kWindowPlacementKey = u"WinRC";
inline constexpr std::u16string_view kContextMenuRefreshKey = u"chk_chk_dum";
inline constexpr std::u16string_view kTabSelectionKey = u"m_tab_sel";
inline constexpr int kDisableDarkThemeDefault = 0;
inline constexpr int kSoftPaintDefault = 1;
inline constexpr int kContextMenuRefreshDefault = 0;
// "chk_chk_dum" holds this once the Explorer context-menu entry has been refreshed.
inline constexpr int kContextMenuRefreshDone = 333;

// The tab a stored "m_tab_sel" starts on: a negative value or one above 2 (the progress tab) gives 0.
int TabSelectionOnLoad(int stored);
// Reads "m_tab_sel" of section "TheProgram" and applies that rule; writes the tab of a change.
int LoadTabSelection();
bool SaveTabSelection(int tab);

}  // namespace settings
