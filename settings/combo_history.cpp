/*
 * Keeps the entries of a combo box in step with an INI section. The list is the working copy:
 * loading fills it from the numbered keys, while adding and deleting change it first and then
 * write the section from it.
 */
#include "settings/combo_history.h"

#include <cstdio>

#include "platform/utf.h"
#include "settings/settings_store.h"

namespace settings {
namespace {

constexpr std::u16string_view kSelectionKey = u"last_sel";
constexpr std::u16string_view kEditTextKey = u"last_text";

}  // namespace

std::u16string HistoryEntryKey(int index) {
    char key[24];
    // Index 7 gives "last_007"; from 1000 on the number simply gets longer, and 24 characters hold
    // any 32-bit int.
    std::snprintf(key, sizeof key, "last_%03d", index);
    return platform::AsciiToUtf16(key);
}

std::u16string ComboHistory::ItemText(int index) const {
    std::u16string text = list_.Text(index);
    if (text.size() > kHistoryItemTextLimit) text.resize(kHistoryItemTextLimit);
    return text;
}

void ComboHistory::LoadHistory() {
    std::u16string text;
    for (int i = 0; i < kHistoryEntriesRead; ++i) {
        ReadIniString(section_, HistoryEntryKey(i), &text);
        // Gaps close up here, so a list index can be lower than the key's number.
        if (!text.empty()) list_.Insert(list_.Count(), text);
    }
    ReadIniString(section_, kSelectionKey, &text);
    if (!text.empty()) {
        const int count = list_.Count();
        for (int i = 0; i < count; ++i) {
            if (ItemText(i) == text) list_.Select(i);
        }
    }
    // Comes after the selection because selecting an entry can replace the text in the edit field.
    ReadIniString(section_, kEditTextKey, &text);
    if (!text.empty()) list_.SetEditText(text);
}

void ComboHistory::AddToHistory(std::u16string_view text) {
    // Has to be stored before Select below can overwrite the edit field.
    WriteIniString(section_, kEditTextKey, list_.EditText());
    if (text.empty()) return;
    const int count = list_.Count();
    for (int i = 0; i < count; ++i) {
        if (ItemText(i) != text) continue;
        if (i == 0) {
            list_.Select(0);
            return;
        }
        list_.Delete(i);
        // Count and indexes are out of date after the deletion, so the search ends here. Adding
        // "b" to d, c, b, a gives b, d, c, a.
        break;
    }
    list_.Insert(0, text);
    list_.Select(0);
    SaveEntries();
    WriteIniString(section_, kSelectionKey, text);
}

void ComboHistory::SaveCurrent() { AddToHistory(list_.EditText()); }

bool ComboHistory::DeleteEntry(int index) {
    // The range check comes first, so CanDeleteEntry is asked about existing entries alone.
    if (index < 0 || index >= list_.Count() || !CanDeleteEntry(index)) return false;
    list_.Delete(index);
    SaveEntries();
    const std::u16string editText = list_.EditText();
    WriteIniString(section_, kSelectionKey, editText);
    WriteIniString(section_, kEditTextKey, editText);
    return true;
}

bool ComboHistory::CanDeleteEntry(int) { return true; }

// Every entry under its index, then an empty value under the next index, which clears the key the
// last entry held before a deletion.
void ComboHistory::SaveEntries() {
    const int count = list_.Count();
    for (int i = 0; i < count; ++i) WriteIniString(section_, HistoryEntryKey(i), ItemText(i));
    WriteIniString(section_, HistoryEntryKey(count), u"");
}

}  // namespace settings
