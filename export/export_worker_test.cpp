/*
 * Runs the whole export, and the helpers it is built from, against real documents and folders
 * inside a scratch folder, then checks the files written and the calls made on the view. The
 * fixture builds a document as a ZIP and puts its items into the item tables; ExportWorker then
 * runs on the test's own thread, with a RecordingView in place of the dialog and a clock that
 * moves only as the test sets it. Tests step into a running export through view.onCall, for
 * example to press Stop or delete a file between two items. Many expected names rest on two facts:
 * rows stand in key order and are written last to first, and the fixture's keys are lower case.
 */
#include "export/export_worker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "archive/archive_reader.h"
#include "catalogue/format_size.h"
#include "catalogue/image_scan.h"
#include "export/recording_view.h"
#include "i18n/language_pack.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"
#include "tests/unwritable_file.h"
#include "tests/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using export_tests::RecordingView;
using testing_files::Bytes;
using testing_files::ToBytes;

// The program's form of a path; the native build, too, gets "\" separators, as the program's own
// paths have them.
std::u16string Program(const fs::path& path) {
    std::u16string text = testing_files::ToProgramPath(path);
    for (char16_t& c : text) {
        if (c == u'/') c = u'\\';
    }
    return text;
}

using testing_files::Narrow;

std::string ReadText(const fs::path& path) {
    const Bytes bytes = testing_files::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Names are compared as UTF-8 bytes, so a test can write a non-ASCII name as "\xc2\xb9".
// Subfolders are listed but not entered. A folder that cannot be opened gives an empty set instead
// of an exception, so an empty result alone does not prove that the folder exists.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

// Points the user's temporary folder at another folder while it lives (TMPDIR natively, TMP and
// TEMP on Windows, which GetTempPathW reads on every call).
class ScopedTempFolder {
public:
    // Changes the environment of the whole process, so the object has to live as long as the code
    // that looks up the temporary folder; the fixture keeps one as a member.
    explicit ScopedTempFolder(const fs::path& folder) {
#ifdef _WIN32
        for (const char* name : {"TMP", "TEMP"}) Save(name, folder.string() + "\\");
#else
        Save("TMPDIR", folder.string());
#endif
    }
    ~ScopedTempFolder() {
        // A variable that did not exist before was saved as nullopt and goes back as an empty
        // string, which Put turns into removing it.
        for (const auto& [name, value] : saved_) Put(name, value ? *value : std::string());
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    void Save(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // The old value is copied into a std::string before Put runs, because the pointer from
        // getenv may become invalid once the variable is changed.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Put(name, value);
    }
    static void Put(const std::string& name, const std::string& value) {
#ifdef _WIN32
        _putenv_s(name.c_str(), value.c_str());
#else
        // An empty value means "not set" here. _putenv_s removes a variable given an empty value,
        // so both branches act alike.
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
#endif
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One entry of a test document. The size of data also becomes the size recorded for the item in
// the tables, even where the document itself is built from other bytes.
struct Entry {
    std::string name;
    std::string data;
};

// The member order matters: out and systemTemp are built from scratch, temp from systemTemp, and
// context keeps references to view, tables and flags, so it comes after them. Destruction runs the
// other way, so the temporary folder variables are restored while the scratch folder object still
// exists.
class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        // The expected calls contain product texts, so the pack is loaded and the reference
        // language selected, with no loaded language file in use, before a test runs.
        ASSERT_TRUE(i18n::LoadLanguagePack());
        i18n::SetLoadedFileActive(false);
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        tempImageFolder = Program(systemTemp / "Kelvasto") + u"\\";
        catalogue::SetTempImageFolder(tempImageFolder);
        // Time passes only when the export reads the clock, by clockStep per reading, or when it
        // sleeps. With the default step of 0 a run seems to take no time; tests that need the
        // progress of every item set 150.
        context.Clock().now = [this] {
            now += clockStep;
            return now;
        };
        // The wait is recorded and added to the fake time instead of being slept, so a test runs
        // without delay and can check how long the export would have waited.
        context.SetSleep([this](int milliseconds) {
            sleeps.push_back(milliseconds);
            now += milliseconds;
        });
    }

    // Writes a document holding the entries (stored) and puts their items into the tables.
    std::u16string AddDocument(const std::string& fileName, const std::vector<Entry>& entries) {
        testing_files::ZipBuilder zip;
        for (const Entry& entry : entries) zip.AddFile(entry.name, ToBytes(entry.data));
        return AddDocumentBytes(fileName, zip.Finish(), entries);
    }

    // The bytes and the entries are independent: bytes is what lies on disk, entries is what the
    // tables claim. Tests of damaged documents pass a broken archive with plausible entries. The
    // position of an entry in the list becomes its entryIndex, so the list has to follow the order
    // of entries in the archive.
    std::u16string AddDocumentBytes(const std::string& fileName, const Bytes& bytes,
                                    const std::vector<Entry>& entries) {
        const fs::path path = scratch.Path() / fileName;
        testing_files::WriteBytes(path, bytes);
        const std::u16string document = Program(path);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            AddRecord(document, entries[i].name, static_cast<int>(i), static_cast<int>(entries[i].data.size()));
        }
        // Rows are built from the items here. A test that calls AddRecord directly has to refresh
        // the list itself before it exports.
        tables.RefreshList(false);
        return document;
    }

    std::u16string AddRecord(const std::u16string& document, const std::string& entryName, int index, int size) {
        const std::u16string name = platform::Utf8ToUtf16(entryName);
        // The key is lower-cased as a whole, and the exported file is named after it. An entry
        // "word/media/CON.png" therefore ends up as "_con.png" on disk, while entryName keeps its
        // case for the warnings.
        const std::u16string key = platform::LowerCase(document + u"\\" + name);
        EXPECT_TRUE(tables.UpdateItem(key, [&](catalogue::ImageItem& item) {
            item.key = key;
            item.entryName = name;
            item.documentPath = document;
            item.entryIndex = index;
            item.size = size;
        }));
        return key;
    }

    // Exports into `folder` (the folder "Export selected to a folder" would have picked).
    void ExportInto(const fs::path& folder) {
        context.SetExportFolderOverride(Program(folder));
        exporter::ExportWorker(context);
    }

    // The target folder as the recorded calls show it, with the closing "\" that the context's
    // folder carries.
    std::string OutPath() const { return Narrow(Program(out)) + "\\"; }

    testing_files::ScratchFolder scratch;
    const fs::path out = scratch.Path() / "out";
    const fs::path systemTemp = scratch.Path() / "systemp";
    // The folder itself is not created by the fixture. An export into a chosen folder leaves it
    // missing, which the tests listing the scratch folder rely on.
    const ScopedTempFolder temp{systemTemp};
    std::u16string tempImageFolder;
    catalogue::ItemTables tables;
    RecordingView view;
    // Passed to the context in place of its default, the process-wide flags, so a Stop or a
    // selection set by one test cannot reach the next.
    exporter::RunFlags flags;
    exporter::ExportContext context{view, tables, flags};
    std::int64_t now = 1000;
    std::int64_t clockStep = 0;
    std::vector<int> sleeps;
};

// Compares the complete list of calls, so an added, missing or swapped step fails here. One item
// of 7 bytes is exported while the clock stands still: both times read "< 1 sec.", and progress
// goes straight to 10000, which is 100.0 % in hundredths of a percent. The single sleep of 100 ms
// is the wait of the end steps.
TEST_F(ExportTest, RunsTheStepsInOrder) {
    AddDocument("a.docx", {{"word/media/image1.png", "PNGDATA"}});
    ExportInto(out);

    const std::string line1 =
        "100.0 % " + Narrow(catalogue::FormatSize(7)) + " of " + Narrow(catalogue::FormatSize(7)) + " (1/1)";
    const std::vector<std::string> expected = {
        "AddMessageRow(0, Start ...)",
        "AddMessageRow(0, Total " + Narrow(catalogue::FormatSize(7)) + ")",
        "SelectTab(3)",
        "SetWindowTitle(Export selected to a folder)",
        "SetWorkerStatusText(Remaining: < 1 sec. || Elapsed: < 1 sec.\n" + line1 + ")",
        "SetStatusBarText(" + line1 + ")",
        "SetWindowTitle([100.0 %] " + Narrow(i18n::GetProductText(26)) + ")",
        "SetProgressPosition(10000)",
        "SetBusy(false)",
        "OpenFolder(" + OutPath() + ")",
    };
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(sleeps, std::vector<int>{100});
    EXPECT_TRUE(flags.ExportIdle);
    EXPECT_EQ(ReadText(out / "image1.png"), "PNGDATA");
    EXPECT_EQ(context.Counters().itemsDone, 1);
    EXPECT_EQ(context.Counters().bytesDone, 7u);
}

// The two items have different keys, since the document path is part of the key, so they are two
// rows and clash only in the target folder. b.pptx sorts after a.docx and is written first.
TEST_F(ExportTest, SameNameFromTwoDocumentsLaterRowGetsTheBareName) {
    AddDocument("a.docx", {{"word/media/image1.png", "from a"}});
    AddDocument("b.pptx", {{"ppt/media/image1.png", "from b, longer"}});
    ASSERT_EQ(tables.RowCount(), 2);
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"image1.png", "image1 (1).png"}));
    // Rows are written last to first.
    EXPECT_EQ(ReadText(out / "image1.png"), "from b, longer");
    EXPECT_EQ(ReadText(out / "image1 (1).png"), "from a");
}

TEST_F(ExportTest, WritesTheEntryBytesUnchanged) {
    std::string binary;
    // The pattern runs through zero bytes, line feeds and values above 127, so text conversion or
    // stopping at a zero would change the file. At 70000 bytes it is also longer than 64 KiB.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) >> 3);
    // Consecutive rows of one document share its reader; the bytes must still be each row's own.
    AddDocument("a.docx", {{"word/media/p1.png", binary}, {"word/media/p2.jpeg", "second"}, {"word/media/p3.gif", ""}});
    // The length is given because the data starts with a zero byte; built from the bare literal,
    // the string would be empty.
    AddDocument("b.docx", {{"word/media/p4.emf", std::string("\0\x01\x02zero", 7)}});
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"p1.png", "p2.jpeg", "p3.gif", "p4.emf"}));
    EXPECT_EQ(testing_files::ReadBytes(out / "p1.png"), ToBytes(binary));
    EXPECT_EQ(ReadText(out / "p2.jpeg"), "second");
    EXPECT_EQ(ReadText(out / "p3.gif"), "");
    EXPECT_EQ(ReadText(out / "p4.emf"), std::string("\0\x01\x02zero", 7));
}

TEST_F(ExportTest, NumberedTempFoldersAreShownAsTmp) {
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    const std::string base = Narrow(tempImageFolder);
    // No folder is picked here, so each run takes the first free number. The first run creates
    // 001, which makes the second one choose 002.
    for (const char* folder : {"001", "002"}) {
        SCOPED_TRACE(folder);
        view.calls.clear();
        exporter::ExportWorker(context);
        const std::string target = base + folder + "\\";
        EXPECT_EQ(Narrow(context.TargetFolder()), target);
        EXPECT_NE(view.IndexOf("AddMessageRow(0, TMP:" + target + ")"), -1);
        EXPECT_EQ(view.calls.back(), "OpenFolder(" + target + ")");
        EXPECT_EQ(ReadText(systemTemp / "Kelvasto" / folder / "image1.png"), "x");
    }
    // A file of that name takes the number as well.
    testing_files::WriteBytes(systemTemp / "Kelvasto" / "003", ToBytes("in the way"));
    exporter::ExportWorker(context);
    EXPECT_EQ(Narrow(context.TargetFolder()), base + "004\\");
}

TEST_F(ExportTest, FolderOutsideTheTempFolderHasNoTmpRow) {
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    ExportInto(out);
    EXPECT_TRUE(view.CallsStartingWith("AddMessageRow(0, TMP:").empty());
    // Inside it, the same export shows the row.
    view.calls.clear();
    // This folder lies beside "Kelvasto", not in it. The TMP row therefore depends on the user's
    // temporary folder, which the fixture has redirected, and not on the temp image folder or on a
    // numbered name.
    ExportInto(systemTemp / "chosen");
    EXPECT_NE(view.IndexOf("AddMessageRow(0, TMP:" + Narrow(Program(systemTemp / "chosen")) + "\\)"), -1);
}

TEST_F(ExportTest, AllNumberedFoldersTakenUsesFolder999) {
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    // Takes 999 as well as 001 to 998, so no number is free. The export then goes into 999
    // although it exists.
    for (int i = 1; i <= 999; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", i);
        fs::create_directories(systemTemp / "Kelvasto" / name);
    }
    // Since 999 can hold files of an earlier export, the rule against replacing files matters
    // here: the old image1.png stays and the new one becomes "image1 (1).png".
    testing_files::WriteBytes(systemTemp / "Kelvasto" / "999" / "image1.png", ToBytes("old"));
    exporter::ExportWorker(context);
    EXPECT_EQ(Narrow(context.TargetFolder()), Narrow(tempImageFolder) + "999\\");
    EXPECT_EQ(ReadText(systemTemp / "Kelvasto" / "999" / "image1.png"), "old");
    EXPECT_EQ(ReadText(systemTemp / "Kelvasto" / "999" / "image1 (1).png"), "x");
}

TEST_F(ExportTest, ExportSelectedWritesOnlySelectedRows) {
    AddDocument("a.docx", {{"word/media/one.png", "1"}, {"word/media/two.png", "22"}, {"word/media/six.png", "333"}});
    // Rows are in key order: one, six, two.
    flags.ExportSelectedOnly = true;
    // Row 1 counts from 0 in key order and is six.png, the third entry of the document. Its 3
    // bytes are also the whole total shown at the start.
    context.SetSelectedRows({1});
    ExportInto(out);
    // The worker clears the flag at the end of its run. Without that, the next plain export would
    // still be limited to a selection.
    EXPECT_FALSE(flags.ExportSelectedOnly);
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"six.png"});
    EXPECT_NE(view.IndexOf("AddMessageRow(0, Total " + Narrow(catalogue::FormatSize(3)) + ")"), -1);
    // The next export covers every row again.
    context.SetSelectedRows({});
    // Writes into the same folder again: one.png and two.png are new, six.png is there from the
    // first run and gets " (1)".
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"one.png", "six.png", "six (1).png", "two.png"}));
}

TEST_F(ExportTest, ExportSelectedWithNothingSelectedStillOpensTheFolder) {
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    // The flag is set but SetSelectedRows is not called, so the selection is empty and no row
    // qualifies. The folder is still created and opened, and no item is written.
    flags.ExportSelectedOnly = true;
    ExportInto(out);
    ASSERT_GE(view.calls.size(), 2u);
    EXPECT_EQ(view.calls[0], "AddMessageRow(0, Start ...)");
    EXPECT_EQ(view.calls[1], "AddMessageRow(0, Total 0.0 byte)");
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_EQ(view.calls.back(), "OpenFolder(" + OutPath() + ")");
    EXPECT_NE(view.IndexOf("SetProgressPosition(10000)"), -1);  // 0 of 0 items is all done
}

// The items are written c, b, a. Stop is a flag the worker looks at between items, so c.png,
// already finished when the flag is set, is kept and the other two are not begun.
TEST_F(ExportTest, StopKeepsWrittenFilesAndStillOpensTheFolder) {
    AddDocument("a.docx", {{"word/media/a.png", "a"}});
    AddDocument("b.docx", {{"word/media/b.png", "b"}});
    AddDocument("c.docx", {{"word/media/c.png", "c"}});
    clockStep = 150;  // every item's progress is shown
    bool stopped = false;
    view.onCall = [&](const std::string& call) {
        // onCall sees every recorded call, and progress is shown again later in the run, so the
        // guard makes sure that Stop is pressed only once.
        if (!stopped && call.starts_with("SetProgressPosition")) {
            flags.ExportIdle = true;  // Stop pressed while the first item is shown
            stopped = true;
        }
    };
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"c.png"});
    const int abort = view.IndexOf("AddMessageRow(2, Abort // [ESC])");
    ASSERT_NE(abort, -1);
    // A stopped run reports SetBusy(false) twice: once just before the Abort row, and once more in
    // the ordinary end steps, right before the folder is opened.
    EXPECT_EQ(view.calls[static_cast<std::size_t>(abort) - 1], "SetBusy(false)");
    const int title = view.IndexOf("SetWindowTitle(Export selected to a folder)");
    EXPECT_GT(title, abort);
    EXPECT_EQ(view.calls.back(), "OpenFolder(" + OutPath() + ")");
    EXPECT_EQ(view.calls[view.calls.size() - 2], "SetBusy(false)");
    EXPECT_TRUE(flags.ExportIdle);
    EXPECT_EQ(context.Counters().itemsDone, 1);
}

// The order is what counts: open the folder, then send command 2, then run the after-export step.
// Asserting that open is not -1 keeps the comparisons meaningful, as a missing call would also
// give a smaller index.
TEST_F(ExportTest, EndAfterExportClosesAfterTheFolderIsOpened) {
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    flags.EndAfterExport = true;
    flags.AfterExportAction = 3;
    ExportInto(out);
    const int open = view.IndexOf("OpenFolder(" + OutPath() + ")");
    const int close = view.IndexOf("SendCommand(2)");
    const int action = view.IndexOf("RunAfterExportAction(3)");
    ASSERT_NE(open, -1);
    EXPECT_GT(close, open);
    EXPECT_GT(action, close);
    EXPECT_FALSE(flags.EndAfterExport);
    EXPECT_EQ(flags.AfterExportAction, 3);  // the next export start resets it

    view.calls.clear();
    // The worker clears EndAfterExport by itself but leaves AfterExportAction at 3, so the test
    // resets the latter before checking that a run with neither set makes neither call.
    flags.AfterExportAction = 0;
    ExportInto(out);
    EXPECT_TRUE(view.CallsStartingWith("SendCommand").empty());
    EXPECT_TRUE(view.CallsStartingWith("RunAfterExportAction").empty());
}

TEST_F(ExportTest, NumberingGoesOnPast999) {
    fs::create_directories(out);
    testing_files::WriteBytes(out / "image1.png", ToBytes("old"));
    // Together with the bare name this takes the numbers 0 to 1000, so 1001 is the first free one.
    // A limit of three digits would fail here.
    for (int n = 1; n <= 1000; ++n) {
        testing_files::WriteBytes(out / ("image1 (" + std::to_string(n) + ").png"), ToBytes("old"));
    }
    AddDocument("a.docx", {{"word/media/image1.png", "new"}});
    ExportInto(out);
    EXPECT_EQ(ReadText(out / "image1 (1001).png"), "new");
    for (const char* name : {"image1.png", "image1 (1).png", "image1 (999).png", "image1 (1000).png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadText(out / name), "old");
    }
    // A name that is taken is a reason to try the next number, not a failure, so it leaves no
    // warning.
    EXPECT_TRUE(view.CallsStartingWith("AddWarning").empty());
}

// Traced: c is written first and gets image1.png, since its key is lower case. Then "image1
// (1).png" appears from elsewhere. b goes on with number 1, finds it taken and gets 2; a goes on
// with 3. The remembered number is only where the search starts; whether the name is free is still
// decided on disk.
TEST_F(ExportTest, RememberedNumbersStillSkipFilesThatAppeared) {
    AddDocument("a.docx", {{"word/media/image1.png", "a"}});
    AddDocument("b.docx", {{"word/media/image1.png", "b"}});
    AddDocument("c.docx", {{"word/media/IMAGE1.PNG", "c"}});
    clockStep = 150;
    bool appeared = false;
    view.onCall = [&](const std::string& call) {
        // After the first item, someone else writes the name the second item would take.
        if (!appeared && call.starts_with("SetProgressPosition")) {
            testing_files::WriteBytes(out / "image1 (1).png", ToBytes("someone else"));
            appeared = true;
        }
    };
    ExportInto(out);
    EXPECT_EQ(ReadText(out / "image1.png"), "c");
    EXPECT_EQ(ReadText(out / "image1 (1).png"), "someone else");
    EXPECT_EQ(ReadText(out / "image1 (2).png"), "b");
    EXPECT_EQ(ReadText(out / "image1 (3).png"), "a");
}

// Traced: b is written first as image1.png, which is then deleted. a still gets number 1, although
// the bare name is free again. In the second run b takes the bare name, and a finds "image1
// (1).png" left from the first run and gets 2.
TEST_F(ExportTest, NumbersAreNotGivenOutTwiceInARun) {
    AddDocument("a.docx", {{"word/media/image1.png", "a"}});
    AddDocument("b.docx", {{"word/media/image1.png", "b"}});
    clockStep = 150;
    bool removed = false;
    view.onCall = [&](const std::string& call) {
        // The user deletes the first item's file while the export runs; the run goes on numbering
        // from where it was instead of probing every name again from the bare one.
        if (!removed && call.starts_with("SetProgressPosition")) {
            fs::remove(out / "image1.png");
            removed = true;
        }
    };
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"image1 (1).png"});
    EXPECT_EQ(ReadText(out / "image1 (1).png"), "a");
    // A new run starts from the bare name again.
    view.onCall = nullptr;
    // The remembered numbers belong to one run. Were they kept, this run would go on counting and
    // leave the bare name unused.
    ExportInto(out);
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"image1.png", "image1 (1).png", "image1 (2).png"}));
    EXPECT_EQ(ReadText(out / "image1.png"), "b");
    EXPECT_EQ(ReadText(out / "image1 (2).png"), "a");
}

TEST_F(ExportTest, FileThatCannotBeCreatedIsReportedAndCounted) {
    testing_files::WriteBytes(scratch.Path() / "blocker", ToBytes("a file, not a folder"));
    AddDocument("a.docx", {{"word/media/image1.png", "x"}});
    // "blocker" is a file, so no folder can be created below it. Creating the target folder
    // reports nothing; the trouble shows up as the write error of the item.
    const fs::path folder = scratch.Path() / "blocker" / "out";
    ExportInto(folder);
    const std::string target = Narrow(Program(folder)) + "\\image1.png";
    EXPECT_EQ(view.CallsStartingWith("AddWarning"),
              std::vector<std::string>{"AddWarning(" + target + "<<Write File Error<<\n)"});
    // A failed item counts as done. Otherwise the progress could not reach 10000 in a run with
    // failures.
    EXPECT_EQ(context.Counters().itemsDone, 1);
    EXPECT_NE(view.IndexOf("SetProgressPosition(10000)"), -1);
    EXPECT_EQ(ReadText(scratch.Path() / "blocker"), "a file, not a folder");
}

TEST_F(ExportTest, UnreadableEntryIsReportedAndCounted) {
    testing_files::ZipBuilder zip;
    // Claims deflate; the bytes are a block of the reserved type 3.
    testing_files::ZipBuilder::Entry broken;
    broken.name = "word/media/image1.png";
    broken.method = 8;
    broken.uncompressedSize = 40;
    broken.compressedSize = 4;
    zip.AddLocalRaw(&broken, Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    zip.AddCentral(broken);
    zip.AddFile("word/media/image2.png", ToBytes("good"));
    const std::u16string document = AddDocumentBytes(
        "a.docx", zip.Finish(), {{"word/media/image1.png", std::string(40, 'x')}, {"word/media/image2.png", "good"}});
    ExportInto(out);
    EXPECT_EQ(
        view.CallsStartingWith("AddWarning"),
        std::vector<std::string>{"AddWarning(" + Narrow(document) +
                                 " (word/media/image1.png)<<Read Entry Error<< Entry data cannot be decompressed\n)"});
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"image2.png"});
    EXPECT_EQ(context.Counters().itemsDone, 2);
    // The bytes done come from the sizes in the tables, for failed items too: 40 for the broken
    // entry and 4 for "good".
    EXPECT_EQ(context.Counters().bytesDone, 44u);
}

// The warning says what the reader found wrong with the entry; nothing is written for it.
TEST_F(ExportTest, ReadErrorsNameTheirCause) {
    const Bytes data = ToBytes("the picture's bytes");
    // Builds a document whose first entry holds the bytes unchanged while its headers claim
    // whatever the case asks for. A correct entry follows, so that a claimed size slightly too
    // large runs into something. That second entry is never put into the tables and so causes no
    // row.
    const auto stored = [&](std::uint16_t flags, std::uint32_t crc, std::uint64_t claimed) {
        testing_files::ZipBuilder zip;
        testing_files::ZipBuilder::Entry entry;
        entry.name = "word/media/bad.png";
        entry.flags = flags;
        entry.crc = crc;
        entry.compressedSize = entry.uncompressedSize = claimed;
        zip.AddLocalRaw(&entry, data);
        zip.AddCentral(entry);
        zip.AddFile("word/media/next.png", ToBytes("next"));
        return zip.Finish();
    };
    const std::uint32_t crc = testing_files::Crc32(data);
    // A deflate stream that ends before the size the headers declare.
    testing_files::ZipBuilder shortZip;
    testing_files::ZipBuilder::Entry cut;
    cut.name = "word/media/bad.png";
    cut.method = 8;
    cut.crc = crc;
    const Bytes deflated = testing_files::Deflate(data);
    cut.compressedSize = deflated.size();
    // The stream unpacks to 19 bytes and the headers declare 24. The checksum is that of the 19
    // bytes, so the length is what is wrong here.
    cut.uncompressedSize = data.size() + 5;
    shortZip.AddLocalRaw(&cut, deflated);
    shortZip.AddCentral(cut);
    // A tar stream behind the ZIP signature whose one entry declares more than the stream holds.
    Bytes tar = testing_files::TarHeader("word/media/bad.png", 0xFFFFFE00u);
    tar.insert(tar.end(), data.begin(), data.end());
    const struct {
        const char* what;
        Bytes document;
        const char* cause;
    } cases[] = {
        {"checksum", stored(0, crc ^ 1, data.size()), "Entry data does not match its checksum"},
        {"encrypted", stored(1, crc, data.size()), "Entry is encrypted or uses an unknown compression method"},
        {"overlap", stored(0, crc, data.size() + 10), "Entry data overlaps another entry"},
        {"past the end", stored(0, crc, 100000), "Entry data runs past the end of the archive"},
        {"shorter than declared", shortZip.Finish(), "Entry data is shorter than its declared size"},
        {"tar past the end", tar, "Entry data runs past the end of the archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own target folder, so a file left by one case cannot be taken for the
        // output of another. The document is rewritten under the same name, which also requires
        // that a run does not go on using the document opened by the run before.
        const fs::path folder = out / c.what;
        view.calls.clear();
        tables.ClearItemTables();
        const std::u16string document = AddDocumentBytes("bad.docx", c.document, {{"word/media/bad.png", "?"}});
        ExportInto(folder);
        EXPECT_EQ(view.CallsStartingWith("AddWarning"),
                  std::vector<std::string>{"AddWarning(" + Narrow(document) +
                                           " (word/media/bad.png)<<Read Entry Error<< " + c.cause + "\n)"});
        EXPECT_TRUE(NamesIn(folder).empty());
    }
}

// An entry larger than the reader takes into memory (kMaxEntryInMemory) is written only because the
// export streams it into the file: read whole, it would be a "Read Entry Error" row.
TEST_F(ExportTest, EntryLargerThanTheMemoryLimitIsStreamedIntoItsFile) {
    Bytes block(4096);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    // 256 blocks of 4096 bytes are 1 MiB, so this asks for an entry of 300 MiB, kept in memory
    // only in its deflated form.
    const testing_files::RepeatedEntry video = testing_files::DeflateRepeated(block, 300 * 256);
    // Stops the test if the reader's limit is ever raised above this size; the entry would then
    // fit into memory and the test would no longer show that it is streamed.
    ASSERT_GT(video.size, archive::kMaxEntryInMemory);
    testing_files::ZipBuilder zip;
    testing_files::ZipBuilder::Entry entry;
    entry.name = "ppt/media/media1.mp4";
    entry.method = 8;
    entry.crc = video.crc;
    entry.compressedSize = video.deflated.size();
    entry.uncompressedSize = video.size;
    zip.AddLocalRaw(&entry, video.deflated);
    zip.AddCentral(entry);
    zip.AddFile("ppt/media/image1.png", ToBytes("png"));
    // The table gives the video a size of 0, so the file can be complete only if its length comes
    // from the archive and not from the item.
    AddDocumentBytes("talk.pptx", zip.Finish(), {{"ppt/media/media1.mp4", ""}, {"ppt/media/image1.png", "png"}});
    ExportInto(out);
    EXPECT_TRUE(view.CallsStartingWith("AddWarning").empty());
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"image1.png", "media1.mp4"}));
    EXPECT_EQ(fs::file_size(out / "media1.mp4"), video.size);
    const Bytes written = testing_files::ReadBytes(out / "media1.mp4");
    // The checksum stands for a comparison of the contents, which would need a second copy of the
    // 300 MiB.
    EXPECT_EQ(testing_files::Crc32(written), video.crc);
    EXPECT_EQ(ReadText(out / "image1.png"), "png");
}

// The CRC fails only once the whole entry has gone into its file: the file is removed and the item
// gets the row of an unreadable entry; the other items are written.
TEST_F(ExportTest, EntryFailingItsChecksumLeavesNoFile) {
    Bytes data(3u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    testing_files::ZipBuilder zip;
    // Covers both ways of storing an entry: image1 is stored as it is, image2 is deflated. Both
    // have the right length and a checksum wrong in one bit, so nothing but the checksum can
    // reject them.
    for (const bool deflated : {false, true}) {
        testing_files::ZipBuilder::Entry entry;
        entry.name = deflated ? "word/media/image2.png" : "word/media/image1.png";
        entry.method = deflated ? 8 : 0;
        entry.crc = testing_files::Crc32(data) ^ 1u;
        const Bytes payload = deflated ? testing_files::Deflate(data) : data;
        entry.compressedSize = payload.size();
        entry.uncompressedSize = data.size();
        zip.AddLocalRaw(&entry, payload);
        zip.AddCentral(entry);
    }
    zip.AddFile("word/media/image3.png", ToBytes("good"));
    // Only the length of this string is used, as the size of the two items in the tables. The
    // bytes come from the archive.
    const std::string big(data.size(), 'x');
    const std::u16string document = AddDocumentBytes(
        "a.docx", zip.Finish(),
        {{"word/media/image1.png", big}, {"word/media/image2.png", big}, {"word/media/image3.png", "good"}});
    ExportInto(out);
    const std::string prefix = "AddWarning(" + Narrow(document) + " (word/media/";
    const std::string checksumFailed = "<<Read Entry Error<< Entry data does not match its checksum\n)";
    // image2 is reported before image1 because rows are processed from the last to the first.
    EXPECT_EQ(
        view.CallsStartingWith("AddWarning"),
        (std::vector<std::string>{prefix + "image2.png)" + checksumFailed, prefix + "image1.png)" + checksumFailed}));
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"image3.png"});

    const fs::path clip = scratch.Path() / "clip.png";
    view.calls.clear();
    // The same entry through ExtractTo, where the caller names the target: row 0 is image1.png,
    // true is returned despite the failure, the warning is the only call on the view, and no file
    // is left.
    EXPECT_TRUE(exporter::ExtractTo(tables, view, tables.GetRow(0)->key, Program(clip)));
    EXPECT_EQ(view.calls, std::vector<std::string>{prefix + "image1.png)" + checksumFailed});
    EXPECT_FALSE(fs::exists(clip));
}

TEST_F(ExportTest, DocumentThatCannotBeOpenedIsReportedPerItem) {
    AddDocument("a.docx", {{"word/media/good.png", "good"}});
    // The document is never written to disk; only its rows exist. Both items are reported although
    // the cause is the same, since the warning belongs to the item and not to the document.
    const std::u16string missing = Program(scratch.Path() / "gone.docx");
    AddRecord(missing, "word/media/one.png", 0, 3);
    AddRecord(missing, "word/media/two.png", 1, 3);
    // AddDocument refreshed the list before these two items were added, so it has to be done
    // again.
    tables.RefreshList(false);
    ExportInto(out);
    const std::string warning = "AddWarning(" + Narrow(missing) + "<<Open File Error<<\n)";
    EXPECT_EQ(view.CallsStartingWith("AddWarning"), (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"good.png"});
    EXPECT_EQ(context.Counters().itemsDone, 3);
}

TEST_F(ExportTest, UnsafeEntryNamesStayInsideTheTargetFolder) {
    const std::vector<Entry> entries = {
        {"../../evil.png", "1"},
        {"a:b.png", "2"},
        {"CON.png", "3"},
        {"nul", "4"},
        {"x. ", "5"},
        {"\x01.png", "6"},
        {"..", "7"},
        {"word/media/lpt3.tar.gz", "8"},
    };
    AddDocument("a.docx", entries);
    ExportInto(out);
    // How the less obvious names arise: "../../evil.png" keeps only what follows the last
    // separator; ':' would name a stream of a file "a" on Windows and becomes '_'; ".." loses its
    // trailing dots, is then empty and becomes "image". The device names are lower case because
    // the keys are.
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"evil.png", "a_b.png", "_con.png", "_nul", "x", "_.png", "image",
                                                   "_lpt3.tar.gz"}));
    // Nothing but the document and the target folder may appear. The redirected temporary folder
    // is missing as well, because a run with a chosen folder creates no numbered one.
    EXPECT_EQ(NamesIn(scratch.Path()), (std::set<std::string>{"a.docx", "out"}));
    EXPECT_TRUE(view.CallsStartingWith("AddWarning").empty());
}

// Takes the way from key to file name without the tables, so the case of the names is kept:
// "CON.png" becomes "_CON.png". The near misses matter as much as the hits: com0, com10, console,
// "CONIN$$" and a superscript four are no device names and stay unchanged. "CON .png" is one,
// because the blank before the dot does not count. The key with a zero character needs its length
// of 17, as the literal would otherwise end there.
TEST(SafeFileName, Table) {
    const struct {
        std::u16string key;
        std::u16string name;
    } cases[] = {
        {u"c:\\docs\\a.docx\\word/media/image1.png", u"image1.png"},
        {u"c:\\docs\\a.docx\\../../evil.png", u"evil.png"},
        {u"c:\\docs\\a.docx\\..\\..\\evil.png", u"evil.png"},
        {u"doc/word/media/x.png", u"x.png"},
        {u"c:\\a.docx\\a:b.png", u"a_b.png"},
        {u"c:\\a.docx\\a<b>c\"d|e?f*g.png", u"a_b_c_d_e_f_g.png"},
        {u"c:\\a.docx\\CON.png", u"_CON.png"},
        {u"c:\\a.docx\\con", u"_con"},
        {u"c:\\a.docx\\nul", u"_nul"},
        {u"c:\\a.docx\\Aux.tar.gz", u"_Aux.tar.gz"},
        {u"c:\\a.docx\\prn.", u"_prn"},
        {u"c:\\a.docx\\CON .png", u"_CON .png"},
        {u"c:\\a.docx\\com1.png", u"_com1.png"},
        {u"c:\\a.docx\\COM9", u"_COM9"},
        {u"c:\\a.docx\\lpt5.jpg", u"_lpt5.jpg"},
        {u"c:\\a.docx\\com0.png", u"com0.png"},
        {u"c:\\a.docx\\com10.png", u"com10.png"},
        {u"c:\\a.docx\\console.png", u"console.png"},
        {u"c:\\a.docx\\x. ", u"x"},
        {u"c:\\a.docx\\x.png. . ", u"x.png"},
        {std::u16string(u"c:\\a.docx\\\x01.png"), u"_.png"},
        {std::u16string(u"c:\\a.docx\\a\x1F"
                        u"b"),
         u"a_b"},
        {std::u16string(u"c:\\a.docx\\a\0b.png", 17), u"a_b.png"},
        {u"c:\\a.docx\\..", u"image"},
        {u"c:\\a.docx\\", u"image"},
        {u"c:\\a.docx\\ . ", u"image"},
        {u"c:\\a.docx\\.png", u".png"},
        {u"c:\\a.docx\\bild \u00e4\u4e2d.png", u"bild \u00e4\u4e2d.png"},
        // Windows takes the superscript digits one to three for 1 to 3, and has two console names.
        {u"c:\\a.docx\\COM\u00b9.png", u"_COM\u00b9.png"},
        {u"c:\\a.docx\\com\u00b2", u"_com\u00b2"},
        {u"c:\\a.docx\\LPT\u00b3.jpg", u"_LPT\u00b3.jpg"},
        {u"c:\\a.docx\\lpt\u00b9 .tar.gz", u"_lpt\u00b9 .tar.gz"},
        {u"c:\\a.docx\\COM\u2074.png", u"COM\u2074.png"},
        {u"c:\\a.docx\\CONIN$", u"_CONIN$"},
        {u"c:\\a.docx\\conout$.png", u"_conout$.png"},
        {u"c:\\a.docx\\CONIN$$.png", u"CONIN$$.png"},
        {u"c:\\a.docx\\CONOUT.png", u"CONOUT.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.key));
        EXPECT_EQ(exporter::SafeFileName(exporter::BaseNameOfKey(c.key)), c.name);
    }
}

// The sums behind the expected names, with a limit of 255: " (7)" and ".png" take 8 units and
// leave 247 for the stem; " (1000000)" takes 10 and leaves 245. With the surrogate pair the stem
// may have 251 units, which would end between the two halves, so it is cut to 250. For the huge
// extension, "x" and " (2)" take 5, leaving the dot and 249 letters.
TEST(NumberedFileName, LongNamesKeepNumberAndExtension) {
    const std::u16string a250(250, u'a');
    const std::u16string a300(300, u'a');
    // U+1F600 as a surrogate pair at units 250 and 251.
    const std::u16string pair = std::u16string(250, u'p') + u"\U0001F600" + std::u16string(20, u'p');
    const struct {
        const char* what;
        std::u16string name;
        int number;
        std::u16string expected;
    } cases[] = {
        {"short, bare", u"image1.png", 0, u"image1.png"},
        {"short, numbered", u"image1.png", 12, u"image1 (12).png"},
        {"no extension, numbered", u"image", 3, u"image (3)"},
        {"exactly the limit", a250 + u".jpeg", 0, a250 + u".jpeg"},
        {"one over the limit", a250 + u"a.jpeg", 0, a250 + u".jpeg"},
        {"numbered over the limit", a300 + u".png", 7, std::u16string(247, u'a') + u" (7).png"},
        {"no extension", a300, 0, std::u16string(255, u'a')},
        {"no extension, numbered", a300, 1000000, std::u16string(245, u'a') + u" (1000000)"},
        {"cut leaves no trailing blank", std::u16string(254, u'b') + u" xx", 0, std::u16string(254, u'b')},
        {"cut splits no pair", pair + u".png", 0, std::u16string(250, u'p') + u".png"},
        {"huge extension", u"x." + a300, 2, u"x (2)." + std::u16string(249, u'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string name = exporter::NumberedFileName(c.name, c.number);
        // Compared in narrow form, so that a failure prints readable text instead of a list of
        // code units.
        EXPECT_EQ(Narrow(name), Narrow(c.expected));
        EXPECT_LE(name.size(), 255u);
    }
}

TEST_F(ExportTest, LongAndDeviceNamesAreWrittenUniquelyInsideTheTarget) {
    // 300-character names that differ only past the cut, and the names Windows keeps for devices.
    const std::string common(296, 'n');
    const std::vector<Entry> entries = {
        {"word/media/" + common + "1.png", "first"},
        {"word/media/" + common + "2.png", "second"},
        {"word/media/" + common + "3.png", "third"},
        {"word/media/" + std::string(255, 'm'), "exactly 255"},
        {"word/media/COM\xc2\xb9.png", "com1"},
        {"word/media/CONIN$", "conin"},
        {"word/media/conout$.jpeg", "conout"},
        {"word/media/dots... . .", "dots"},
    };
    AddDocument("a.docx", entries);
    ExportInto(out);
    EXPECT_TRUE(view.CallsStartingWith("AddWarning").empty());
    // ".png" leaves 251 units for the bare name, and " (1).png" leaves 247 for the numbered ones.
    // After the cut the three long names are the same, so they have to be told apart by number:
    // the third is written first and gets the bare name, then the second gets 1 and the first gets
    // 2.
    const std::string cut(251, 'n');
    std::set<std::string> expected = {cut + ".png", std::string(247, 'n') + " (1).png",
                                      std::string(247, 'n') + " (2).png", std::string(255, 'm'),
                                      "_com\xc2\xb9.png", "_conin$", "_conout$.jpeg", "dots"};
    EXPECT_EQ(NamesIn(out), expected);
    // Rows are written last to first: the last long name gets the bare one.
    EXPECT_EQ(ReadText(out / (cut + ".png")), "third");
    EXPECT_EQ(ReadText(out / (std::string(247, 'n') + " (2).png")), "first");
    // The path is built from UTF-16, because Windows would read a narrow string in its code page
    // and not as UTF-8.
    EXPECT_EQ(ReadText(out / fs::path(u"_com\u00b9.png")), "com1");
    EXPECT_EQ(NamesIn(scratch.Path()), (std::set<std::string>{"a.docx", "out"}));
}

TEST_F(ExportTest, ExtractToReplacesTheTarget) {
    AddDocument("a.docx", {{"word/media/image1.png", "short"}});
    const std::u16string key = tables.GetRow(0)->key;
    const fs::path target = scratch.Path() / "clip.png";
    // The old content is longer than the new, so writing over it without shortening the file would
    // leave a visible rest.
    testing_files::WriteBytes(target, ToBytes("a much longer old content"));
    EXPECT_TRUE(exporter::ExtractTo(tables, view, key, Program(target)));
    EXPECT_EQ(ReadText(target), "short");
    EXPECT_TRUE(view.calls.empty());

    // A key that is not in the table reads as a document with an empty path.
    EXPECT_TRUE(exporter::ExtractTo(tables, view, u"c:\\nowhere\\x.png", Program(scratch.Path() / "none.png")));
    EXPECT_EQ(view.calls, std::vector<std::string>{"AddWarning(<<Open File Error<<\n)"});
    EXPECT_FALSE(fs::exists(scratch.Path() / "none.png"));
}

TEST_F(ExportTest, ExtractToReadOnlyTargetIsReportedAndLeftAlone) {
    AddDocument("a.docx", {{"word/media/image1.png", "new"}});
    fs::create_directories(out);
    const fs::path target = out / "locked.png";
    testing_files::WriteBytes(target, ToBytes("old"));
    {
        // The block ends the protection before the content is read back. A target that could not
        // be opened has to keep its old content; the removal of incomplete files must not touch
        // it.
        const settings::UnwritableFile locked(Program(target));
        EXPECT_TRUE(exporter::ExtractTo(tables, view, tables.GetRow(0)->key, Program(target)));
    }
    EXPECT_EQ(view.calls,
              std::vector<std::string>{"AddWarning(" + Narrow(Program(target)) + "<<Write File Error<<\n)"});
    EXPECT_EQ(ReadText(target), "old");
}

#ifndef _WIN32
// Lets a file grow to `bytes` only, so that a write stops short as on a full disk.
class ScopedFileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should cover only the
    // writes meant to fail. Larger files the test needs, such as its document, have to be written
    // before.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails instead, as the code under test expects.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        // The limit goes first and the handler second; the other way round, a write in between
        // could still end the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};
#endif

TEST_F(ExportTest, ShortWriteRemovesThePartialFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a write that stops short cannot be provoked from a Windows test";
#else
    // At 20000 bytes against a limit of 4096 the file can be created and begun, but not finished.
    const Bytes big(20000, 0x5A);
    AddDocument("a.docx", {{"word/media/big.png", std::string(big.begin(), big.end())}});
    const fs::path direct = scratch.Path() / "direct.png";
    {
        const ScopedFileSizeLimit limit(4096);
        // Checks the direct write and the export under the same limit, since both have to remove
        // what they began.
        EXPECT_FALSE(exporter::WriteWholeFile(Program(direct), big.data(), big.size()));
        ExportInto(out);
    }
    EXPECT_FALSE(fs::exists(direct));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_EQ(view.CallsStartingWith("AddWarning"),
              std::vector<std::string>{"AddWarning(" + OutPath() + "big.png<<Write File Error<<\n)"});
#endif
}

TEST(WriteWholeFile, WritesAllBytes) {
    testing_files::ScratchFolder scratch;
    const fs::path path = scratch.Path() / "f.bin";
    const Bytes bytes = {0, 1, 2, 255, 0};
    EXPECT_TRUE(exporter::WriteWholeFile(Program(path), bytes.data(), bytes.size()));
    EXPECT_EQ(testing_files::ReadBytes(path), bytes);
    // No bytes at all is valid, even with a null pointer: the earlier five bytes are replaced by
    // an empty file.
    EXPECT_TRUE(exporter::WriteWholeFile(Program(path), nullptr, 0));
    EXPECT_EQ(testing_files::ReadBytes(path), Bytes{});
    // A null pointer together with a length is refused, and a missing parent folder is an error
    // too, since WriteWholeFile creates no folders.
    EXPECT_FALSE(exporter::WriteWholeFile(Program(path), nullptr, 3));
    EXPECT_FALSE(exporter::WriteWholeFile(Program(scratch.Path() / "no" / "f.bin"), bytes.data(), bytes.size()));
}

TEST(OutputFile, CreateNewNeverReplaces) {
    testing_files::ScratchFolder scratch;
    const fs::path path = scratch.Path() / "taken.png";
    testing_files::WriteBytes(path, ToBytes("old"));
    // Starts as kCreated so that the check below shows the failed call really set the status.
    platform::CreateStatus status = platform::CreateStatus::kCreated;
    EXPECT_EQ(platform::CreateOutputFile(Program(path), platform::CreateMode::kNew, &status), nullptr);
    EXPECT_EQ(status, platform::CreateStatus::kExists);
    EXPECT_EQ(ReadText(path), "old");

    fs::create_directories(scratch.Path() / "folder");
    EXPECT_EQ(platform::CreateOutputFile(Program(scratch.Path() / "folder"), platform::CreateMode::kNew, &status),
              nullptr);
    // For a folder in the way only "not created" is required, not which of the other states is
    // reported.
    EXPECT_NE(status, platform::CreateStatus::kCreated);
    EXPECT_TRUE(platform::PathExists(Program(scratch.Path() / "folder")));
    EXPECT_TRUE(platform::PathExists(Program(path)));
    EXPECT_FALSE(platform::PathExists(Program(scratch.Path() / "missing")));

    const fs::path fresh = scratch.Path() / "fresh.png";
    auto file = platform::CreateOutputFile(Program(fresh), platform::CreateMode::kNew, &status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, platform::CreateStatus::kCreated);
    // Write returns the number of bytes taken. The result of Close is checked too, before the
    // content is read back.
    EXPECT_EQ(file->Write("abc", 3), 3);
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadText(fresh), "abc");
}

TEST(CreateFolderPath, SlashesCountAsBackslashes) {
    testing_files::ScratchFolder scratch;
    // Uses ToProgramPath and not Program, so the slashes appended next reach CreateFolderPath as
    // they are.
    std::u16string path = testing_files::ToProgramPath(scratch.Path());
    path += u"/a/b/c";
    // The result counts new folders only: a, b and c give 3, the same path with a closing "\"
    // gives 0 because they exist by then, and a\d gives 1 because a is already there.
    EXPECT_EQ(exporter::CreateFolderPath(path), 3);
    EXPECT_TRUE(fs::is_directory(scratch.Path() / "a" / "b" / "c"));
    EXPECT_EQ(exporter::CreateFolderPath(path + u"\\"), 0);
    EXPECT_EQ(exporter::CreateFolderPath(Program(scratch.Path() / "a" / "d") + u"\\"), 1);
    EXPECT_TRUE(fs::is_directory(scratch.Path() / "a" / "d"));
}

}  // namespace
