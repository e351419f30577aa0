/*
 * Holds the program's settings in memory and moves them to and from the INI file. Loading passes
 * the held value as the default, so an absent key leaves it as it was, and Set writes a value only
 * when it differs from the held one.
 */
#include "settings/settings_catalogue.h"

#include <algorithm>
#include <vector>

#include "settings/settings_store.h"

namespace settings {
namespace {

SettingName MakeName(std::u16string_view text) {
    // Zero-filled, and at most 63 characters are copied, so a terminator always remains for NameOf
    // to find.
    SettingName name{};
    const std::size_t n = std::min(text.size(), kSettingNameSize - 1);
    std::copy_n(text.begin(), n, name.begin());
    return name;
}

std::u16string_view NameOf(const SettingName& name) {
    return std::u16string_view(name.data(), std::find(name.begin(), name.end(), u'\0') - name.begin());
}

// The watermark strings are read into a buffer of this many characters.
constexpr std::size_t kStringLoadBuffer = 1034;

void LoadInt(IntSetting& setting, const IntSettingRule& rule) {
    // Assigns directly instead of calling Set, so a clamped value is not written back: a stored
    // transparency of 10 becomes 20 in memory only.
    setting.value = ClampOnLoad(rule, ReadProgramInt(setting.Name(), setting.value));
}

}  // namespace

IntSetting::IntSetting(std::u16string_view settingName, int defaultValue)
    : value(defaultValue), name(MakeName(settingName)) {}

std::u16string_view IntSetting::Name() const { return NameOf(name); }

bool IntSetting::Set(int newValue) {
    // Compares with memory, not with the file: after a direct assignment to value, Set with that
    // same number writes nothing.
    if (newValue == value) return false;
    value = newValue;
    WriteProgramInt(Name(), value);
    return true;
}

StringSetting::StringSetting(std::u16string_view settingName, std::u16string_view defaultText)
    : name_(MakeName(settingName)), value_(defaultText) {}

std::u16string_view StringSetting::Name() const { return NameOf(name_); }

bool StringSetting::Set(std::u16string_view text) {
    if (text == value_) return false;
    value_ = text;
    WriteProgramString(Name(), value_);
    return true;
}

void StringSetting::Load() {
    std::vector<char16_t> buffer(kStringLoadBuffer, u'\0');
    // The buffer carries the default in and the result out; one place is left for the terminator.
    std::copy_n(value_.begin(), std::min(value_.size(), buffer.size() - 1), buffer.begin());
    const int n = ReadProgramString(Name(), buffer);
    value_.assign(buffer.data(), static_cast<std::size_t>(n));
}

void StringSetting::LoadMultiline() {
    Load();
    // The held text now has CR LF where the file has the marker, and Set compares against this
    // decoded form.
    value_ = DecodeWatermarkText(value_);
}

int ClampOnLoad(const IntSettingRule& rule, int value) {
    if (!rule.clamped) return value;
    if (value < rule.minValue) value = rule.minValue;
    if (value > rule.maxValue) value = rule.maxValue;
    return value;
}

ProgramSettings& Settings() {
    static ProgramSettings settings;
    return settings;
}

void LoadDialogSettings(ProgramSettings& settings) {
    LoadInt(settings.listMode, kListMode);
    LoadInt(settings.showWarningList, kShowWarningList);
    LoadInt(settings.watermarkUse, kWatermarkUse);
    LoadInt(settings.watermarkMode, kWatermarkMode);
    LoadInt(settings.watermarkColor, kWatermarkColor);
    LoadInt(settings.watermarkTransparent, kWatermarkTransparent);
    LoadInt(settings.watermarkBold, kWatermarkBold);
    LoadInt(settings.watermarkItalic, kWatermarkItalic);
    settings.watermarkFont.Load();
    settings.watermarkText.LoadMultiline();
}

std::u16string DecodeWatermarkText(std::u16string_view stored) {
    constexpr std::u16string_view kMarker = u"<newline>";
    std::u16string text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = stored.find(kMarker, start);
        if (at == std::u16string_view::npos) break;
        text.append(stored.substr(start, at - start)).append(u"\r\n");
        // Continues behind the marker: for "A<newline>B" it is found at 1, start becomes 10, and
        // the append after the loop adds the B.
        start = at + kMarker.size();
    }
    text.append(stored.substr(start));
    return text;
}

// Out-of-range values fall back to the first tab and are not clamped: 3 gives 0, not 2.
int TabSelectionOnLoad(int stored) { return stored < 0 || stored > 2 ? 0 : stored; }

int LoadTabSelection() { return TabSelectionOnLoad(ReadIniInt(kTheProgramSection, kTabSelectionKey, 0, -1, -1)); }

bool SaveTabSelection(int tab) { return WriteIniInt(kTheProgramSection, kTabSelectionKey, tab); }

}  // namespace settings
