#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The drop-down history of an editable combo box, kept in an INI section of its own: "last_000"
// to "last_031" hold the entries topmost first, "last_sel" the entry selected last and
// "last_text" the text of the edit field.
namespace settings {

inline constexpr std::u16string_view kDefaultHistorySection = u"Last_Folder";
// Only this many entry keys are read; more may be written.
inline constexpr int kHistoryEntriesRead = 32;
// Entry texts are compared as the combo box hands them out: up to this many characters.
inline constexpr std::size_t kHistoryItemTextLimit = 2048;

// The combo box as the history sees it. The extended combo box implements it; tests use a fake.
class HistoryList {
public:
    virtual ~HistoryList() = default;
    virtual int Count() const = 0;
    virtual std::u16string Text(int index) const = 0;
    // Inserts an entry (with image index 0) before index.
    virtual void Insert(int index, std::u16string_view text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Select(int index) = 0;
    virtual std::u16string EditText() const = 0;
    virtual void SetEditText(std::u16string_view text) = 0;
};

// The key of entry index: "last_%03d".
std::u16string HistoryEntryKey(int index);

class ComboHistory {
public:
    explicit ComboHistory(HistoryList& list) : list_(list) {}
    virtual ~ComboHistory() = default;
    ComboHistory(const ComboHistory&) = delete;
    ComboHistory& operator=(const ComboHistory&) = delete;

    const std::u16string& Section() const { return section_; }
    void SetSection(std::u16string_view section) { section_ = section; }

    // Fills the list from the section: the non-empty entry keys 0 to 31 in order, then selects the
    // entries equal to "last_sel" (the last one stays selected) and puts "last_text" in the edit field.
    void LoadHistory();
    // Stores the edit text as "last_text"; then, for a non-empty text, moves or inserts it to the
    // top, selects it and saves the entries and "last_sel". A text already at the top changes nothing else.
    void AddToHistory(std::u16string_view text);
    // AddToHistory with the edit field's text.
    void SaveCurrent();
    // The Del key on a highlighted entry of the drop-down list: deletes it when the index is valid
    // and CanDeleteEntry agrees, then saves as after a deletion. True when deleted.
    bool DeleteEntry(int index);
    // Consulted before an entry is deleted; the standard history always agrees.
    virtual bool CanDeleteEntry(int index);

private:
    std::u16string ItemText(int index) const;
    void SaveEntries();

    HistoryList& list_;
    std::u16string section_{kDefaultHistorySection};
};

}  // namespace settings
