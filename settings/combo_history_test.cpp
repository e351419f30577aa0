/*
 * Tests the combo box history against a list made of a vector and a real INI file in a scratch
 * folder. The fixture puts a new file into use before a test body runs, and Use replaces it with
 * prepared text. Tests then compare three things: the list in memory, the raw keys through Stored,
 * and what a second history loads through Reloaded.
 */
#include "settings/combo_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/utf.h"
#include "settings/ini_scripts.h"
#include "settings/settings_store.h"
#include "settings/settings_testing.h"
#include "tests/test_files.h"

namespace {

using settings::ComboHistory;
using settings_testing::ProgramPath;

// A combo box made of a vector.
class VectorList final : public settings::HistoryList {
public:
    int Count() const override { return static_cast<int>(entries.size()); }
    std::u16string Text(int index) const override { return entries.at(static_cast<std::size_t>(index)); }
    void Insert(int index, std::u16string_view text) override {
        entries.insert(entries.begin() + index, std::u16string(text));
        // An entry inserted at or above the selected one pushes it down, so the index follows its
        // entry. With nothing selected, -1 stays below any valid index.
        if (selected >= index) ++selected;
    }
    void Delete(int index) override {
        entries.erase(entries.begin() + index);
        // Deleting the selected entry leaves nothing selected; deleting one above it moves the
        // index up by one.
        if (selected == index) selected = -1;
        if (selected > index) --selected;
    }
    void Select(int index) override {
        selected = index;
        // Selecting fills the edit field, as in a real combo box. This makes the tests sensitive
        // to the order in which the history selects and stores or restores the edit text.
        editText = entries.at(static_cast<std::size_t>(index));
        ++selections;
    }
    std::u16string EditText() const override { return editText; }
    void SetEditText(std::u16string_view text) override { editText = text; }

    std::vector<std::u16string> entries;
    int selected = -1;
    // Counts the calls of Select, which the final index alone would not show.
    int selections = 0;
    std::u16string editText;
};

using Entries = std::vector<std::u16string>;

class HistoryTest : public testing::Test {
protected:
    // Starts from an empty file, so a key found later was written by the test itself.
    void SetUp() override { Use(u""); }

    // A fresh portable INI file with the given text, in use through IniPath().
    void Use(std::u16string_view text) {
        const std::u16string program = ProgramPath(folder_, u"prog");
        platform::CreateFolder(program);
        settings_testing::PutFile(program + u"\\Kelvasto.ini", ini_scripts::Utf16(text));
        settings_testing::RecordingDesktop desktop;
        settings::WriteErrorReport report(desktop);
        // The clock is a function with the fixed result 1, so nothing here depends on the real
        // time.
        settings::ResolveSettingsLocation(
            settings::SettingsEnvironment{program + u"\\kelvasto.exe", ProgramPath(folder_, u"temp"),
                                          ProgramPath(folder_, u"appdata"), [] { return std::int64_t{1}; }},
            report);
        // When this fails during SetUp, the test body does not run.
        ASSERT_TRUE(settings::PortableInUse());
    }

    static std::u16string Stored(std::u16string_view key, std::u16string_view section = u"Images_Include") {
        // The buffer starts out as "(none)", which lets tests tell a key that was never written
        // from one stored as empty text.
        std::u16string text = u"(none)";
        char16_t buffer[1024];
        std::copy_n(text.c_str(), text.size() + 1, buffer);
        settings::ReadIniString(section, key, buffer);
        return buffer;
    }

    // What a combo box shows after a restart.
    static Entries Reloaded(std::u16string_view section = u"Images_Include") {
        // A new list and a new history share nothing with those under test, so the entries can
        // come from the INI file alone.
        VectorList list;
        ComboHistory history(list);
        history.SetSection(section);
        history.LoadHistory();
        return list.entries;
    }

private:
    testing_files::ScratchFolder folder_;
};

TEST_F(HistoryTest, AddingPutsTheTextOnTopAndSavesTheSection) {
    VectorList list;
    ComboHistory history(list);
    EXPECT_EQ(history.Section(), u"Last_Folder");
    history.SetSection(u"Images_Include");
    list.editText = u"*.png";
    history.SaveCurrent();
    EXPECT_EQ(list.entries, Entries{u"*.png"});
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(Stored(u"last_000"), u"*.png");
    // The empty value that SaveEntries puts after the last entry.
    EXPECT_EQ(Stored(u"last_001"), u"");
    EXPECT_EQ(Stored(u"last_sel"), u"*.png");
    EXPECT_EQ(Stored(u"last_text"), u"*.png");

    list.editText = u"*.jpg";
    history.AddToHistory(u"*.jpg");
    // The edit field still holds "*.jpg" at this point. It is stored as "last_text" before "*.gif"
    // is selected, which is why the two keys differ below.
    history.AddToHistory(u"*.gif");
    EXPECT_EQ(list.entries, (Entries{u"*.gif", u"*.jpg", u"*.png"}));
    EXPECT_EQ(Reloaded(), (Entries{u"*.gif", u"*.jpg", u"*.png"}));
    EXPECT_EQ(Stored(u"last_003"), u"");
    EXPECT_EQ(Stored(u"last_sel"), u"*.gif");
    EXPECT_EQ(Stored(u"last_text"), u"*.jpg");  // the edit field as it was before each addition
}

TEST_F(HistoryTest, TextAlreadyOnTopOnlyStoresTheEditText) {
    // "last_sel" names the second entry on purpose: had adding the top entry rewritten the key, it
    // would read "*.png" afterwards.
    Use(u"[Images_Include]\r\nlast_000=*.png\r\nlast_001=*.jpg\r\nlast_sel=*.jpg\r\n");
    VectorList list;
    ComboHistory history(list);
    history.SetSection(u"Images_Include");
    history.LoadHistory();
    list.editText = u"typed";
    history.AddToHistory(u"*.png");
    EXPECT_EQ(list.entries, (Entries{u"*.png", u"*.jpg"}));
    // Loading selected index 1, so the 0 comes from AddToHistory.
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(Stored(u"last_sel"), u"*.jpg");  // not written
    // SaveEntries would have left an empty value here, so "(none)" proves that the entries were
    // not saved.
    EXPECT_EQ(Stored(u"last_002"), u"(none)");
    EXPECT_EQ(Stored(u"last_text"), u"typed");
}

TEST_F(HistoryTest, TextFurtherDownMovesToTheTop) {
    VectorList list;
    ComboHistory history(list);
    history.SetSection(u"Images_Include");
    // Additions go on top, so the list reads d, c, b, a after the loop, and "b" then moves up from
    // index 2.
    for (const char16_t* text : {u"a", u"b", u"c", u"d"}) history.AddToHistory(text);
    history.AddToHistory(u"b");
    EXPECT_EQ(list.entries, (Entries{u"b", u"d", u"c", u"a"}));
    history.AddToHistory(u"B");  // compared with letter case
    EXPECT_EQ(list.entries, (Entries{u"B", u"b", u"d", u"c", u"a"}));
    EXPECT_EQ(Reloaded(), (Entries{u"B", u"b", u"d", u"c", u"a"}));
}

TEST_F(HistoryTest, EmptyTextStoresOnlyTheEditText) {
    VectorList list;
    ComboHistory history(list);
    list.editText = u"half typed";
    // The edit text is stored although the argument is empty. The section is the default one,
    // since none was set.
    history.AddToHistory(u"");
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(Stored(u"last_text", u"Last_Folder"), u"half typed");
    EXPECT_EQ(Stored(u"last_000", u"Last_Folder"), u"(none)");
}

TEST_F(HistoryTest, LoadSkipsGapsAndReadsOnly32Entries) {
    std::u16string text =
        u"[Documents_Include]\r\nlast_000=first\r\nlast_005=sixth\r\nlast_sel=sixth\r\n"
        u"last_text=*.docx\r\n[Documents_Exclude]\r\n";
    // The text so far ends with the header of the second section, so these 40 keys belong to it.
    for (int i = 0; i < 40; ++i) {
        text += settings::HistoryEntryKey(i) + u"=entry " + platform::AsciiToUtf16(std::to_string(i)) + u"\r\n";
    }
    text += u"last_sel=entry 3\r\n";
    Use(text);

    VectorList gaps;
    ComboHistory included(gaps);
    included.SetSection(u"Documents_Include");
    included.LoadHistory();
    EXPECT_EQ(gaps.entries, (Entries{u"first", u"sixth"}));
    // "sixth" comes from "last_005" but sits at index 1, because the missing keys in between take
    // no place in the list.
    EXPECT_EQ(gaps.selected, 1);
    EXPECT_EQ(gaps.editText, u"*.docx");

    VectorList many;
    ComboHistory excluded(many);
    excluded.SetSection(u"Documents_Exclude");
    excluded.LoadHistory();
    ASSERT_EQ(many.entries.size(), 32u);
    // Keys 32 to 39 are in the file but are not read.
    EXPECT_EQ(many.entries.back(), u"entry 31");
    EXPECT_EQ(many.selected, 3);
}

TEST_F(HistoryTest, LastEqualEntryEndsUpSelected) {
    Use(u"[Last_Folder]\r\nlast_000=x\r\nlast_001=y\r\nlast_002=x\r\nlast_sel=x\r\n");
    VectorList list;
    ComboHistory history(list);
    history.LoadHistory();
    EXPECT_EQ(list.selected, 2);
    // Both entries with the text "x", at 0 and 2, were selected in turn, and the later one stays.
    EXPECT_EQ(list.selections, 2);
}

TEST_F(HistoryTest, DeletingAnEntrySavesTheRest) {
    VectorList list;
    ComboHistory history(list);
    history.SetSection(u"Images_Include");
    // Added in reverse, so the list reads a, b, c and index 1 is "b".
    for (const char16_t* text : {u"c", u"b", u"a"}) history.AddToHistory(text);
    list.editText = u"a";
    EXPECT_TRUE(history.DeleteEntry(1));
    EXPECT_EQ(list.entries, (Entries{u"a", u"c"}));
    EXPECT_EQ(Reloaded(), (Entries{u"a", u"c"}));
    // Before the deletion this key held "c". Without the empty value written over it, a reload
    // would give a, c, c.
    EXPECT_EQ(Stored(u"last_002"), u"");
    // After a deletion both "last_sel" and "last_text" are taken from the edit field.
    EXPECT_EQ(Stored(u"last_sel"), u"a");
    EXPECT_EQ(Stored(u"last_text"), u"a");
    EXPECT_FALSE(history.DeleteEntry(-1));
    // Two entries are left, so 2 is the first index past the end.
    EXPECT_FALSE(history.DeleteEntry(2));
    EXPECT_EQ(list.entries.size(), 2u);
}

TEST_F(HistoryTest, OwnerCanRefuseADeletion) {
    class KeepFirst final : public ComboHistory {
    public:
        using ComboHistory::ComboHistory;
        // Replaces the default, which agrees to any index, and protects the topmost entry.
        bool CanDeleteEntry(int index) override { return index != 0; }
    };
    VectorList list;
    KeepFirst history(list);
    history.AddToHistory(u"b");
    history.AddToHistory(u"a");
    // The index is valid, so the refusal comes from the override.
    EXPECT_FALSE(history.DeleteEntry(0));
    EXPECT_TRUE(history.DeleteEntry(1));
    EXPECT_EQ(list.entries, Entries{u"a"});
}

TEST_F(HistoryTest, LongEntriesAreCutByTheReadLimit) {
    VectorList list;
    ComboHistory history(list);
    // Longer than the 2048 characters ItemText passes on, so saving shortens the text even before
    // the limit of the INI file applies.
    const std::u16string longText(3000, u'p');
    history.AddToHistory(longText);
    // The combo box hands out 2048 characters, the INI file gives back 1023.
    EXPECT_EQ(Stored(u"last_000", u"Last_Folder").size(), 1023u);
    EXPECT_EQ(Reloaded(u"Last_Folder"), Entries{std::u16string(1023, u'p')});
}

}  // namespace
