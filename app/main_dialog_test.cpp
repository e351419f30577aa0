/*
 * Drives the real main dialog on the test's own thread, sending it the messages that clicks, drops
 * and the list view would send, and checks controls, tables, settings and written files. A fixture
 * owns the scratch folders, the run flags and the dialog. A test writes its settings and documents
 * first, then opens the dialog, because the dialog reads stored settings and its command line
 * while it is created. Workers hand results back through the dialog's message queue, so a test
 * waits for a worker and then pumps messages, or pumps until a condition holds, before it looks at
 * a control. Two classes build on this: one answers the modal after-export countdown from a second
 * thread, the other adds documents with relationship parts for the usage column.
 */
#include "app/main_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/chrome.h"
#include "app/filter_test_state.h"
#include "app/handoff.h"
#include "app/resource_ids.h"
#include "catalogue/format_size.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/file_system.h"
#include "platform/remove_file.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/after_export.h"
#include "shell/recording_machine.h"
#include "shell/win32/countdown_ids.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace {

using app_tests::ListItemText;
using app_tests::ListRowCount;
using testing_files::ScratchFolder;

// Returns an owned string, so that expectations can join it with + and call members such as substr
// on it.
std::u16string Text(int id) { return i18n::GetText(id); }

// The real main dialog from template IDD_MAIN_DIALOG, driven with the messages a user's actions send.
class MainDialogTest : public testing::Test {
protected:
    // Leaves the dialog unopened, so that a test can still store settings or write documents that
    // the dialog must find while it is created.
    void SetUp() override {
        app_tests::PrepareProcess();
        app_tests::ResetFilterState();
        // Every test starts in details view.
        settings::Settings().listMode.value = 0;
        // The list mode is held in memory and in the settings file. A test that ran earlier may
        // have left either of them at another view, so both are put back.
        settings::WriteProgramInt(settings::kListMode.key, 0);
        // Exports go to numbered folders below a temp image folder of this test alone.
        catalogue::SetTempImageFolder(testing_files::ToProgramPath(images_.Path()) + u"\\");
    }
    // Destroys the dialog while the whole fixture is still alive. Members go in reverse order of
    // declaration, so without this line opened_ and openedLock_ would be gone before the dialog
    // whose folder opener uses them. A derived fixture that overrides this has to call it.
    void TearDown() override { dialog_.reset(); }

    // Creates the dialog and handles the messages its creation left in the queue. The new dialog
    // is built before the assignment destroys an old one, so a test that opens several in a row
    // resets dialog_ first. A failing ASSERT in here returns from this helper only, not from the
    // test.
    void OpenDialog(std::u16string commandLine = {}) {
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::move(commandLine));
        // Set before Create, so that no export of a test can open a real folder window. The lock
        // keeps the recorded list consistent whichever thread the opener is called on.
        dialog_->SetFolderOpener([this](std::u16string_view folder) {
            std::lock_guard<std::mutex> guard(openedLock_);
            opened_.emplace_back(folder);
        });
        ASSERT_TRUE(dialog_->Create(GetModuleHandleW(nullptr)));
        app_tests::PumpMessages();
    }

    HWND Window() const { return dialog_->Window(); }
    HWND Control(int id) const { return GetDlgItem(Window(), id); }
    HWND ImageList() const { return Control(IDC_IMAGE_LIST); }
    HWND MessageList() const { return Control(IDC_MESSAGE_LIST); }
    // Sends instead of posting: on the dialog's own thread the handler has returned before the
    // next line of the test runs. A zero lParam and a zero high word give the form a menu command
    // has. The message also gets through when the button of that id is disabled or hidden.
    void Command(int id) { SendMessageW(Window(), WM_COMMAND, static_cast<WPARAM>(id), 0); }

    // The display-info answer the image list gets for row's picture and first column text.
    struct DisplayInfo {
        // Starts at a value the handler does not use, so an answer that was not written can be
        // told from -1 (no picture) and -2 (the painter's mark in the tables).
        int image = -3;
        std::u16string text;
    };
    // Plays the list view's part: sends the dialog the notification a list view sends when it
    // needs the contents of a row. The text is read back from the local buffer, so the handler has
    // to copy into it. If it left the buffer alone or pointed pszText elsewhere, the result would
    // read "untouched".
    DisplayInfo AskDisplayInfo(int row) {
        wchar_t text[600] = L"untouched";
        NMLVDISPINFOW info{};
        info.hdr.hwndFrom = ImageList();
        info.hdr.idFrom = IDC_IMAGE_LIST;
        info.hdr.code = LVN_GETDISPINFOW;
        info.item.mask = LVIF_TEXT | LVIF_IMAGE;
        info.item.iItem = row;
        info.item.iImage = -3;
        info.item.pszText = text;
        info.item.cchTextMax = 600;
        SendMessageW(Window(), WM_NOTIFY, IDC_IMAGE_LIST, reinterpret_cast<LPARAM>(&info));
        return {info.item.iImage, platform::FromWide(text)};
    }
    // The cell size of the image list attached to the list view, 0 without one.
    int AttachedCellSize() {
        // The handle is asked for at each call and not kept, because the dialog swaps in another
        // image list when the cell size changes or the list is reset. The list view does not hand
        // over ownership, so nothing is released here.
        const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(ImageList(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        int width = 0;
        int height = 0;
        if (!images || !ImageList_GetIconSize(images, &width, &height)) return 0;
        // A cell that is not square gives -1, which equals none of the sizes the tests wait for.
        return width == height ? width : -1;
    }
    // The thumbnail worker is done with the row for the current list: its picture is stored, or the
    // painter gave up on it, and its file is gone either way. (-2 alone is also "painting now".)
    bool PainterDone(int row) {
        // The cache is searched by the row's item key, while the image id comes from the tables.
        // Both are needed: the id leaves -1 as soon as painting begins, and the cache entry
        // reaches kPainted at the end.
        const std::optional<imaging::CacheEntry> entry =
            dialog_->ThumbnailWorker().Cache().Find(dialog_->Tables().GetItemKey(row));
        return dialog_->Tables().GetItemImageId(row) != -1 && entry && entry->state == imaging::PaintState::kPainted;
    }
    // Shows the given view as its button does, and waits for the view refresh it schedules.
    void ChooseView(int command) {
        // The button of the current view is the disabled one, which is what the wait looks for.
        // The wait therefore means something only when the command differs from the view already
        // shown; for the current view it would return at once.
        Command(command);
        ASSERT_TRUE(app_tests::PumpUntil([&] { return !IsWindowEnabled(Control(command)); }, 10));
    }

    // a.docx with two images and a non-image part, b.docx with one image of the same name.
    std::vector<std::u16string> WriteTwoDocuments() {
        // The contents are 14 and 23 bytes for a.docx and 14 for b.docx, and the tests count on
        // these lengths. word/document.xml is outside the media folder and gives no row, so
        // dropping both documents gives three rows. A second call writes the same two paths again.
        return {app_tests::WriteDocument(documents_, u"a.docx",
                                         {{"word/document.xml", "<w:document/>"},
                                          {"word/media/image1.png", "PNG bytes of a"},
                                          {"word/media/image2.jpeg", "JPEG bytes of a, longer"}}),
                app_tests::WriteDocument(documents_, u"b.docx", {{"word/media/image1.png", "PNG bytes of b"}})};
    }

    ScratchFolder documents_;
    ScratchFolder images_;
    // Declared before dialog_ and so destroyed after it, since the dialog keeps a reference to the
    // flags. One set of flags serves the dialogs a test opens in turn, so the flags carry over
    // from one to the next.
    exporter::RunFlags flags_;
    std::unique_ptr<app::MainDialog> dialog_;
    std::mutex openedLock_;
    std::vector<std::u16string> opened_;
};

// Covers the whole way of a drop: the documents are read, the rows appear with a.docx's two images
// before b.docx's one, and the status bar gives count and total size.
TEST_F(MainDialogTest, DropFillsImageListInKeyOrderAndStatusBar) {
    OpenDialog();
    std::vector<std::u16string> paths = WriteTwoDocuments();
    // A file that is no ZIP is offered too and left out.
    paths.push_back(documents_.Write(u"notes.docx", testing_files::ToBytes("plain text")));
    app_tests::DropFiles(Window(), paths);

    // An ASSERT, because the lines below read rows by index and would report misleading
    // differences if the list were shorter.
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    const std::u16string a = paths[0];
    const std::u16string b = paths[1];
    EXPECT_EQ(ListItemText(ImageList(), 0, 0), a + u"\t (word/media/image1.png) ");
    EXPECT_EQ(ListItemText(ImageList(), 1, 0), a + u"\t (word/media/image2.jpeg) ");
    EXPECT_EQ(ListItemText(ImageList(), 2, 0), b + u"\t (word/media/image1.png) ");
    EXPECT_EQ(ListItemText(ImageList(), 0, 1), catalogue::FormatSize(14));
    // The documents written here have no relationship parts, unlike those of the usage tests
    // further down, where a picture that nothing refers to reads "not used".
    EXPECT_EQ(ListItemText(ImageList(), 2, 2), u"");

    const std::u16string status = app_tests::StatusBarText(GetDlgItem(Window(), IDC_STATUS_BAR));
    // The total is the sum over the three rows, 14 + 23 + 14 = 51 bytes, put through the same
    // formatter as the size column. The file that is no ZIP adds neither to the count nor to the
    // size.
    EXPECT_EQ(status, Text(14) + u" // " + Text(33) + u":3 " + catalogue::FormatSize(14 + 23 + 14));
}

// A document with this many entries is refused as a whole: the list stays empty instead of showing
// a first part of the images, and the one message names the document and its entry count.
TEST_F(MainDialogTest, DroppedDocumentOf1000EntriesGivesOneWarningAndNoRows) {
    OpenDialog();
    std::vector<app_tests::Entry> entries;
    for (int i = 0; i < 1000; ++i) entries.push_back({"ppt/media/image" + std::to_string(i) + ".png", "x"});
    const std::u16string deck = app_tests::WriteDocument(documents_, u"deck.pptx", entries);
    // Counted first, since opening the dialog may itself have added messages. The new message is
    // then read at row 0, where the newest one stands.
    const int before = ListRowCount(MessageList());
    app_tests::DropFiles(Window(), {deck});
    EXPECT_EQ(ListRowCount(ImageList()), 0);
    ASSERT_EQ(ListRowCount(MessageList()), before + 1);
    const std::u16string row = ListItemText(MessageList(), 0, 0);
    // Only the end is compared, because the row begins with the date and time. The line break
    // after the last marker is part of the text.
    EXPECT_TRUE(row.ends_with(u": Warning: " + deck + u" (1000 entries)<<Too Many Entries<<\n"))
        << platform::Utf16ToUtf8(row);
}

TEST_F(MainDialogTest, DroppedFolderIsWalkedAndSecondDropAddsToList) {
    OpenDialog();
    // The document lies two folders below the scratch folder and one below the dropped one, so it
    // is found only if the walk goes into subfolders.
    const std::filesystem::path sub = documents_.Path() / "deck" / "inner";
    std::filesystem::create_directories(sub);
    testing_files::ZipBuilder zip;
    zip.AddFile("ppt/media/image7.gif", testing_files::ToBytes("GIF"));
    testing_files::WriteBytes(sub / "talk.pptx", zip.Finish());

    app_tests::DropFiles(Window(), {testing_files::ToProgramPath(documents_.Path() / "deck")});
    ASSERT_EQ(ListRowCount(ImageList()), 1);
    EXPECT_EQ(ListItemText(ImageList(), 0, 0),
              testing_files::ToProgramPath(sub / "talk.pptx") + u"\t (ppt/media/image7.gif) ");

    app_tests::DropFiles(Window(), WriteTwoDocuments());
    // One row from the walked folder plus three from the two documents: a drop adds to the list
    // and does not replace it.
    EXPECT_EQ(ListRowCount(ImageList()), 4);
}

TEST_F(MainDialogTest, ExportAllWritesEntryBytesIntoFirstNumberedFolder) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);

    Command(IDC_EXPORT_ALL);
    EXPECT_TRUE(dialog_->Busy());
    // Waiting comes first and pumping second. Once the worker has ended, everything it asked of
    // the dialog is in the queue, and pumping then carries it out. Pumped before the worker's end,
    // the queue could still miss its last requests, and the checks on buttons and message rows
    // would depend on timing.
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();

    const std::filesystem::path target = images_.Path() / "001";
    // Rows are written last to first: b's image1.png takes the plain name.
    EXPECT_EQ(testing_files::ReadBytes(target / "image1.png"), testing_files::ToBytes("PNG bytes of b"));
    // The list holds a's image1.png in row 0, a's image2.jpeg in row 1 and b's image1.png in row
    // 2. Going from row 2 down to row 0, the last one written finds its name taken and gets " (1)"
    // before the extension.
    EXPECT_EQ(testing_files::ReadBytes(target / "image1 (1).png"), testing_files::ToBytes("PNG bytes of a"));
    EXPECT_EQ(testing_files::ReadBytes(target / "image2.jpeg"), testing_files::ToBytes("JPEG bytes of a, longer"));
    // Counts the folder's entries, so that a leftover temporary file or a part that is no image
    // would be noticed as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), std::filesystem::directory_iterator()), 3);
    {
        std::lock_guard<std::mutex> guard(openedLock_);
        // Exactly one request to open a folder for one export. The path carries a closing
        // backslash, which the comparison below includes.
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0], testing_files::ToProgramPath(target) + u"\\");
    }
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_STOP)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_EXPORT_ALL)));
    EXPECT_TRUE(flags_.ExportIdle.load());
    // The worker's rows arrived through the dialog's queue: "Start ..." first, so lowest.
    const int rows = ListRowCount(MessageList());
    ASSERT_GE(rows, 2);
    // The newest message is on top, so the first message of the export has the highest index, rows
    // - 1. This relies on no message having been added before the export.
    EXPECT_EQ(ListItemText(MessageList(), rows - 1, 0), Text(40));
    EXPECT_EQ(ListRowCount(ImageList()), 3);

    // The next export takes the next folder.
    Command(IDC_EXPORT_ALL);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    EXPECT_TRUE(std::filesystem::exists(images_.Path() / "002" / "image1 (1).png"));
}

// Row 1 is a's image2.jpeg, whose name occurs once in the list, so the file found in the folder
// shows beyond doubt which row was exported.
TEST_F(MainDialogTest, ExportSelectedWritesOnlyTheSelectedRows) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    LVITEMW state{};
    // The mask limits the change to the selected bit; the other state bits of the row stay as they
    // are. The row number travels in wParam of the message below.
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(ImageList(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));

    Command(IDM_EXPORT_SELECTED);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();

    const std::filesystem::path target = images_.Path() / "001";
    EXPECT_TRUE(std::filesystem::exists(target / "image2.jpeg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), std::filesystem::directory_iterator()), 1);
    // The flag has to be down again when the export is over, so that the restriction to selected
    // rows does not reach into the next export.
    EXPECT_FALSE(flags_.ExportSelectedOnly.load());
}

// The command is handled before SendMessageW returns, so there is nothing to wait for: a worker
// that was not started by then does not start later. The missing folder 001 shows that not even
// the numbered target was made.
TEST_F(MainDialogTest, ExportIsIgnoredWhileTheDialogIsHidden) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ShowWindow(Window(), SW_HIDE);
    Command(IDC_EXPORT_ALL);
    EXPECT_FALSE(dialog_->ExportRunning());
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_FALSE(std::filesystem::exists(images_.Path() / "001"));
}

TEST_F(MainDialogTest, ResetEmptiesListAndItemTables) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);

    Command(IDC_RESET);
    EXPECT_EQ(ListRowCount(ImageList()), 0);
    // Items and rows are kept and counted apart, and both have to be emptied. The drop below
    // brings back the very same paths and must give three rows again.
    EXPECT_EQ(dialog_->Tables().ItemCount(), 0u);
    EXPECT_EQ(dialog_->Tables().RowCount(), 0);

    // The same documents come back as new items.
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    EXPECT_EQ(ListRowCount(ImageList()), 3);
}

// The documents have to exist before the dialog opens, because the command line is used up during
// initialisation. Each path is quoted, as a path may contain spaces.
TEST_F(MainDialogTest, StartCommandLineIsTakenAtInitialisation) {
    const std::vector<std::u16string> paths = WriteTwoDocuments();
    OpenDialog(u"\"" + paths[0] + u"\" \"" + paths[1] + u"\"");
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    // Paths from a command line are taken lower-cased.
    EXPECT_EQ(ListItemText(ImageList(), 0, 0), platform::LowerCase(paths[0]) + u"\t (word/media/image1.png) ");
}

// Documents whose paths are longer than MAX_PATH come in from the command line and from a drop, and
// their images are exported.
TEST_F(MainDialogTest, DocumentPathsBeyondMaxPathAreTakenAndExported) {
    std::u16string folder = testing_files::ToProgramPath(documents_.Path());
    std::vector<std::u16string> made;
    // Adds folders with names of 100 letters (a, b, c and so on) until the path has at least 250
    // characters. With a scratch path of 60 characters that is 60 + 101 + 101 = 262. Each document
    // name adds 20 more with its backslash or just over, so both paths have at least 270
    // characters. No single name comes near the file system's own limit for one name.
    while (folder.size() < 250) {
        folder += u"\\" + std::u16string(100, static_cast<char16_t>(u'a' + made.size()));
        ASSERT_TRUE(platform::CreateFolder(folder));
        made.push_back(folder);
    }
    const std::u16string first = folder + u"\\first document.docx";
    const std::u16string second = folder + u"\\second document.docx";
    // The two images have different file names, so both keep their plain name in the common export
    // folder.
    for (const auto& [path, entry] : {std::pair(first, "word/media/image1.png"), std::pair(second, "ppt/media/p.png")}) {
        testing_files::ZipBuilder zip;
        zip.AddFile(entry, testing_files::ToBytes(std::string("bytes of ") + entry));
        ASSERT_TRUE(platform::WriteWholeFile(path, zip.Finish()));
        made.push_back(path);
    }
    ASSERT_GT(first.size(), 260u);
    // The scratch folder's own clean-up cannot reach that deep.
    struct RemoveMade {
        // Holds a reference to the list, which is declared earlier and therefore outlives it. The
        // destructor runs when the test body ends, also when an ASSERT below returns early, and so
        // before TearDown destroys the dialog.
        std::vector<std::u16string>& made;
        ~RemoveMade() {
            // Goes backwards because RemoveDirectoryW takes only empty folders: the documents were
            // added last and the folders from the outside in. An entry that cannot be removed as a
            // file is tried as a folder, in the long-path form that the Windows call needs at this
            // length.
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                if (!platform::RemoveFile(*it)) RemoveDirectoryW(platform::LongPath(*it).c_str());
            }
        }
    } removeMade{made};

    OpenDialog(u"\"" + first + u"\"");
    ASSERT_EQ(ListRowCount(ImageList()), 1);
    EXPECT_EQ(ListItemText(ImageList(), 0, 0), platform::LowerCase(first) + u"\t (word/media/image1.png) ");
    app_tests::DropFiles(Window(), {second});
    ASSERT_EQ(ListRowCount(ImageList()), 2);
    // A dropped path keeps its spelling, while the path from the command line above is expected in
    // lower case.
    EXPECT_EQ(ListItemText(ImageList(), 1, 0), second + u"\t (ppt/media/p.png) ");

    Command(IDC_EXPORT_ALL);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    const std::filesystem::path target = images_.Path() / "001";
    EXPECT_EQ(testing_files::ReadBytes(target / "image1.png"), testing_files::ToBytes("bytes of word/media/image1.png"));
    EXPECT_EQ(testing_files::ReadBytes(target / "p.png"), testing_files::ToBytes("bytes of ppt/media/p.png"));
}

TEST_F(MainDialogTest, TextsComeFromTheLanguagePack) {
    OpenDialog();
    const char16_t* product = i18n::GetProductText(26);
    ASSERT_NE(product, nullptr);
    EXPECT_TRUE(app_tests::WindowText(Window()).starts_with(std::u16string(product) + u" [Unicode]"));

    const HWND tabs = Control(IDC_TABS);
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    // The text numbers do not rise with the tab index: the third tab has text 65 and the fourth
    // text 62.
    const int tabTexts[] = {60, 61, 65, 62};
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(app_tests::TabLabel(tabs, tab), Text(tabTexts[tab]));
    }
    const struct {
        int control;
        std::u16string text;
    } buttons[] = {{IDC_RESET, Text(9)},
                   {IDC_EXPORT_ALL, Text(29)},
                   {IDC_EXPORT_ALL_PLUS, Text(57)},
                   {IDC_IMPORT, Text(64)},
                   {IDC_STOP, Text(7)},
                   {IDC_MORE_FREEWARE, u"... " + Text(89)},
                   {IDC_LANGUAGE, u"\u00BB\u00BB LNG \u00AB\u00AB"},
                   {IDM_CLOSE, u"\u00BB\u00BB " + Text(28) + u" \u00AB\u00AB"},
                   {IDC_VIEW_512, u"[512]"},
                   {IDC_VIEW_256, u"[256]"},
                   {IDC_VIEW_128, u"[128]"}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.control);
        EXPECT_EQ(app_tests::WindowText(Control(button.control)), button.text);
    }
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 0), Text(47));
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 1), Text(48));
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 2), Text(200));  // "Used in"
    EXPECT_EQ(app_tests::ColumnTitle(MessageList(), 0), Text(49));
    // The info text is two paragraphs with real line breaks.
    const std::u16string info = app_tests::WindowText(Control(IDC_INFO_TEXT));
    // Compares the first 20 characters only, because further on the pack's text and the control's
    // text may differ in how line breaks are written.
    EXPECT_TRUE(info.starts_with(Text(3).substr(0, 20)));
    EXPECT_NE(info.find(u"\r\n\r\n"), std::u16string::npos);
    // Searches for the four characters backslash, r, backslash, n, which would be on screen if the
    // pack's escapes had not been turned into real line breaks.
    EXPECT_EQ(info.find(u"\\r\\n"), std::u16string::npos);
    EXPECT_EQ(app_tests::StatusBarText(Control(IDC_STATUS_BAR)).substr(0, Text(14).size()), Text(14));
}

TEST_F(MainDialogTest, StoredTabSelectionIsRestoredExceptTheProgressTab) {
    const struct {
        int stored;
        int shown;
        int visibleControl;
    } cases[] = {{0, 0, IDC_PROGRAM_ICON}, {1, 1, IDC_INFO_TEXT}, {2, 2, IDC_MORE_FREEWARE}, {3, 0, IDC_PROGRAM_ICON}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written before the dialog opens, since the stored tab is read at creation. Tab 3 is the
        // one that the busy state selects; a stored 3 falls back to tab 0, and the progress
        // controls stay hidden in all four cases.
        settings::WriteIniInt(settings::kTheProgramSection, settings::kTabSelectionKey, c.stored);
        OpenDialog();
        EXPECT_EQ(SendMessageW(Control(IDC_TABS), TCM_GETCURSEL, 0, 0), c.shown);
        EXPECT_EQ(dialog_->CurrentTab(), c.shown);
        EXPECT_TRUE(IsWindowVisible(Control(c.visibleControl)));
        EXPECT_FALSE(IsWindowVisible(Control(IDC_PROGRESS)));
        // Ends this case's dialog before the next OpenDialog, which would otherwise create a
        // second one beside it.
        dialog_.reset();
    }
}

// No worker runs in this test. Calls made on the interface thread take effect at once, so the
// controls can be read without pumping messages.
TEST_F(MainDialogTest, BusyShowsProgressTabAndStopEndsIt) {
    OpenDialog();
    dialog_->SetBusy(true);
    EXPECT_EQ(SendMessageW(Control(IDC_TABS), TCM_GETCURSEL, 0, 0), 3);
    EXPECT_TRUE(IsWindowVisible(Control(IDC_PROGRESS)));
    EXPECT_TRUE(IsWindowVisible(Control(IDC_WORKER_STATUS)));
    EXPECT_FALSE(IsWindowVisible(Control(IDC_INFO_TEXT)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_STOP)));
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_TABS)));
    for (const int id : {IDC_RESET, IDC_EXPORT_ALL, IDC_EXPORT_ALL_PLUS, IDC_IMPORT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IsWindowEnabled(Control(id)));
    }

    // Puts the flag into the state of a running export, so that the Stop command has something to
    // change.
    flags_.ExportIdle.store(false);
    Command(IDC_STOP);
    EXPECT_FALSE(dialog_->Busy());
    // Stop does not ask which worker is running: it raises the idle flag of the export and the
    // abort flag of the folder scan together.
    EXPECT_TRUE(flags_.ExportIdle.load());
    EXPECT_TRUE(flags_.ScanAbort.load());
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_STOP)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_TABS)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_IMPORT)));
}

TEST_F(MainDialogTest, MessagesCarryDateTimeAndKind) {
    OpenDialog();
    wchar_t date[96] = {};
    // With a null date the call formats today's date in the user's short form, which is the form
    // expected at the start of a message.
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 96), 0);
    dialog_->AddInfo(u"first");
    dialog_->AddWarning(u"second");
    dialog_->AddMessageRow(u"third as it stands", exporter::kWarningIcon);
    ASSERT_EQ(ListRowCount(MessageList()), 3);
    // The newest row is on top.
    EXPECT_EQ(ListItemText(MessageList(), 0, 0), u"third as it stands");
    const std::u16string warning = ListItemText(MessageList(), 1, 0);
    const std::u16string info = ListItemText(MessageList(), 2, 0);
    EXPECT_TRUE(warning.starts_with(platform::FromWide(date) + u" ")) << platform::Utf16ToUtf8(warning);
    EXPECT_TRUE(warning.ends_with(u": Warning: second"));
    EXPECT_TRUE(info.ends_with(u": Info: first"));
    // Between the date and the kind stands the time; it is not empty.
    EXPECT_GT(info.size(), platform::FromWide(date).size() + 1 + std::u16string(u": Info: first").size());

    // Reads the icon number stored with the row. Row 1 is the warning and row 2 the information,
    // as each new message pushes the older ones down.
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = 1;
    ASSERT_TRUE(SendMessageW(MessageList(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.iImage, exporter::kWarningIcon);
    item.iItem = 2;
    ASSERT_TRUE(SendMessageW(MessageList(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.iImage, exporter::kInfoIcon);
}

// A worker's call must neither touch a control from its thread nor wait for the interface thread:
// here the interface thread is blocked in join() while the worker calls.
TEST_F(MainDialogTest, WorkerCallsReturnAtOnceAndArriveThroughTheQueue) {
    // Would hang in join() if one of the four calls waited for the interface thread, since that
    // thread handles no messages until the worker has ended.
    OpenDialog();
    const int before = ListRowCount(MessageList());
    std::thread worker([this] {
        dialog_->AddMessageRow(u"from the worker", exporter::kInfoIcon);
        dialog_->SetStatusBarText(u"worker status");
        dialog_->RowsChanged();
        dialog_->SelectTab(2);
    });
    worker.join();
    // Still the old count: the calls have returned, but their effects wait in the queue until the
    // messages are pumped.
    EXPECT_EQ(ListRowCount(MessageList()), before);
    app_tests::PumpMessages();
    ASSERT_EQ(ListRowCount(MessageList()), before + 1);
    EXPECT_EQ(ListItemText(MessageList(), 0, 0), u"from the worker");
    // The refresh of the rows that the worker asked for as well is expected to leave this text
    // standing.
    EXPECT_EQ(app_tests::StatusBarText(Control(IDC_STATUS_BAR)), u"worker status");
    EXPECT_EQ(SendMessageW(Control(IDC_TABS), TCM_GETCURSEL, 0, 0), 2);
}

TEST_F(MainDialogTest, CloseCommandSavesPlacementAndQuitsWithItsExitCode) {
    OpenDialog();
    // Clears the stored placement, so that what is read after the command can only have been
    // written by it.
    settings::WriteProgramString(settings::kWindowPlacementKey, u"");
    Command(IDM_CLOSE);
    EXPECT_FALSE(IsWindowVisible(Window()));
    std::u16string placement;
    settings::ReadProgramString(settings::kWindowPlacementKey, &placement);
    EXPECT_GT(placement.size(), 8u);

    // A guard timer keeps a missing quit message from hanging the test.
    const UINT_PTR guard = SetTimer(nullptr, 0, 20000, nullptr);
    MSG message{};
    bool quit = false;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == guard) break;
        DispatchMessageW(&message);
    }
    // The last message tells how the loop ended: GetMessageW returns 0 after filling in WM_QUIT,
    // while the guard leaves its WM_TIMER there.
    quit = message.message == WM_QUIT;
    KillTimer(nullptr, guard);
    ASSERT_TRUE(quit);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(app::kExitClosed));
}

TEST_F(MainDialogTest, EnterDoesNothing) {
    OpenDialog();
    // Command 1 is IDOK, which the system's dialog handling sends when Enter is pressed and no
    // other default button applies. It must neither hide nor destroy the window.
    Command(1);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_TRUE(IsWindow(Window()));
}

// The pictures of the image list: three real images and one file that decodes as nothing.
std::u16string WritePictureDocument(const ScratchFolder& folder) {
    // The string serves as a container of bytes. It is built from a range, so zero bytes within
    // the image data do not cut it short.
    const auto image = [](const char16_t* name) {
        const std::vector<std::uint8_t> bytes = testing_files::ReadBytes(testing_files::DataPath(name));
        return std::string(bytes.begin(), bytes.end());
    };
    // The four entries become rows 0 to 3 in this order, and tests refer to them by these numbers.
    // The last file has a picture's extension and is therefore listed, but its contents do not
    // decode.
    return app_tests::WriteDocument(folder, u"pictures.docx",
                                    {{"word/media/image1.jpeg", image(u"images/red_16x8.jpg")},
                                     {"word/media/image2.gif", image(u"images/green_5x7.gif")},
                                     {"word/media/image3.png", image(u"images/blue_6x4_transparent_corner.png")},
                                     {"word/media/image4.png", image(u"images/not_a_picture.png")}});
}

// The details view comes last in the table, because the second half of the test needs it as the
// current view. The stored mode numbers follow the cell size (0 details, 1 for 128, 2 for 256, 3
// for 512), not the order used here.
TEST_F(MainDialogTest, ViewButtonsSwitchViewCellSizeAndStoredMode) {
    OpenDialog();
    const struct {
        int command;
        int mode;
        bool report;
        int cellSize;
    } views[] = {{IDC_VIEW_256, 2, false, 256},
                 {IDC_VIEW_128, 1, false, 128},
                 {IDC_VIEW_512, 3, false, 512},
                 {IDC_VIEW_DETAILS, 0, true, 16}};
    // Details view at the start: its button is the disabled one.
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_VIEW_DETAILS)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_VIEW_256)));
    EXPECT_EQ(AttachedCellSize(), 16);
    for (const auto& view : views) {
        SCOPED_TRACE(view.command);
        ChooseView(view.command);
        EXPECT_EQ(settings::ReadProgramInt(settings::kListMode.key, -1), view.mode);
        const LONG_PTR style = GetWindowLongPtrW(ImageList(), GWL_STYLE);
        EXPECT_EQ((style & LVS_TYPEMASK) == LVS_REPORT, view.report);
        // Stricter than the line before, which would also accept the small-icon and list styles
        // for the three picture views.
        EXPECT_EQ(style & LVS_TYPEMASK, view.report ? LVS_REPORT : LVS_ICON);
        // The style changes with the refresh, but the image list is replaced by the thumbnail
        // worker on its own turn, so the new size has to be waited for.
        EXPECT_TRUE(app_tests::PumpUntil([&] { return AttachedCellSize() == view.cellSize; }, 10));
        for (const int other : {IDC_VIEW_DETAILS, IDC_VIEW_128, IDC_VIEW_256, IDC_VIEW_512}) {
            EXPECT_EQ(IsWindowEnabled(Control(other)) != FALSE, other != view.command) << other;
        }
    }

    // The current view again writes nothing (the key removed behind the program's back stays
    // away) but still rebuilds the rows, so pictures are painted anew.
    app_tests::DropFiles(Window(), {WritePictureDocument(documents_)});
    // Row 0 must have its picture first. Only then does the return to -1 further down prove that
    // the rows were rebuilt.
    ASSERT_TRUE(app_tests::PumpUntil([&] { return dialog_->Tables().GetItemImageId(0) >= 0; }));
    settings::WriteIniString(u"Program", settings::kListMode.key, {});
    // A null value deletes the key from the file itself, past the settings store. If choosing the
    // current view stored the mode again, the key would be back.
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"Program", L"m_list_mode", nullptr, platform::ToWide(settings::IniPath()).c_str()));
    Command(IDC_VIEW_DETAILS);
    ASSERT_TRUE(app_tests::PumpUntil([&] { return dialog_->Tables().GetItemImageId(0) == -1; }, 10));
    // The fallback -1 comes out, so the key is still absent.
    EXPECT_EQ(settings::ReadProgramInt(settings::kListMode.key, -1), -1);
}

TEST_F(MainDialogTest, VisibleRowsGetPicturesOfTheCellSizeInEveryView) {
    OpenDialog();
    app_tests::DropFiles(Window(), {WritePictureDocument(documents_)});
    ASSERT_EQ(ListRowCount(ImageList()), 4);
    catalogue::ItemTables& tables = dialog_->Tables();
    for (const int command : {IDC_VIEW_DETAILS, IDC_VIEW_128, IDC_VIEW_256, IDC_VIEW_512}) {
        SCOPED_TRACE(command);
        // The dialog opens in details view, so the first pass needs no command. Choosing the
        // current view would make the wait meaningless.
        if (command != IDC_VIEW_DETAILS) ChooseView(command);
        const int cellSize = command == IDC_VIEW_DETAILS ? 16
                             : command == IDC_VIEW_128   ? 128
                             : command == IDC_VIEW_256   ? 256
                                                         : 512;
        // The list view asks for the rows it shows, also after the worker replaced its image
        // list; the worker paints the visible ones.
        ASSERT_TRUE(app_tests::PumpUntil([&] { return AttachedCellSize() == cellSize; }, 10));
        // Rows outside the visible part are skipped, as the worker leaves them unpainted; waiting
        // for them would run into the time limit, above all with cells of 512.
        const auto visibleRowsDone = [&] {
            for (int row = 0; row < 4; ++row) {
                if (dialog_->Thumbnails()->IsRowVisible(row) && !PainterDone(row)) return false;
            }
            return true;
        };
        ASSERT_TRUE(app_tests::PumpUntil(visibleRowsDone));
        EXPECT_EQ(AttachedCellSize(), cellSize);
        // The rows are laid out for the new cell size: none overlaps the next.
        RECT first{LVIR_ICON, 0, 0, 0};
        RECT second{LVIR_ICON, 0, 0, 0};
        ASSERT_TRUE(SendMessageW(ImageList(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)));
        ASSERT_TRUE(SendMessageW(ImageList(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &first, &second))
            << first.left << "," << first.top << "-" << first.right << "," << first.bottom << " / " << second.left
            << "," << second.top;
        EXPECT_GE(first.right - first.left, cellSize);
        RECT client{};
        GetClientRect(ImageList(), &client);
        if (cellSize == 128) {
            // Room for two cells side by side: the second row of the list is beside the first.
            EXPECT_EQ(second.top, first.top) << client.right << "x" << client.bottom;
        }
        // Counts the visible rows among the three real images. Row 3 is left out because it gets
        // no picture.
        int painted = 0;
        for (int row = 0; row < 3; ++row) {
            if (!dialog_->Thumbnails()->IsRowVisible(row)) continue;
            ++painted;
            const DisplayInfo info = AskDisplayInfo(row);
            EXPECT_GE(info.image, 0) << row;
            // The number given to the list view has to be the one the thumbnail worker keeps for
            // the row; a different one would show another row's picture.
            EXPECT_EQ(info.image, dialog_->ThumbnailWorker().GetRowImage(row)) << row;
            // The expected ending follows the row: row 0 gives "/image1.jpeg) ", row 1
            // "/image2.gif) " and row 2 "/image3.png) ".
            EXPECT_TRUE(info.text.ends_with(u"/image" + platform::Utf8ToUtf16(std::to_string(row + 1)) +
                                            (row == 0   ? u".jpeg) "
                                             : row == 1 ? u".gif) "
                                                        : u".png) ")))
                << platform::Utf16ToUtf8(info.text);
        }
        EXPECT_GE(painted, 1);
        // Equality shows two things: the file that does not decode took no place in the image
        // list, and pictures of the previous cell size are gone.
        EXPECT_EQ(dialog_->Thumbnails()->ImageCount(), painted);
        // The source sizes are kept with the rows.
        if (dialog_->Thumbnails()->IsRowVisible(0)) {
            // The size of the picture in the document, 16 by 8, whatever the cell size of the
            // current view.
            EXPECT_EQ(tables.GetRow(0)->imageWidth, 16);
            EXPECT_EQ(tables.GetRow(0)->imageHeight, 8);
        }
        // The file that decodes as nothing never gets a picture and is not tried again.
        if (dialog_->Thumbnails()->IsRowVisible(3)) {
            // In the tables -2 marks the row as tried; towards the list view it becomes -1, which
            // is no picture.
            EXPECT_EQ(tables.GetItemImageId(3), -2);
            EXPECT_EQ(AskDisplayInfo(3).image, -1);
        }
        // Every extracted file was deleted after painting.
        for (int row = 0; row < 4; ++row)
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::ToWide(tables.GetItemKey(row)))))
                << row;
    }
}

TEST_F(MainDialogTest, ResetAndNewDropPaintAgainWithoutAViewChange) {
    // Stored before the dialog opens, so that it starts in the 128 view and no view command takes
    // part in the test.
    settings::WriteProgramInt(settings::kListMode.key, 1);
    OpenDialog();
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_VIEW_128)));
    app_tests::DropFiles(Window(), {WritePictureDocument(documents_)});
    // Asks for each row as the list view does when it draws, so the painting does not depend on
    // whether the window is redrawn during the test. It is repeated after the second drop, whose
    // rows are new ones.
    for (int row = 0; row < 4; ++row) AskDisplayInfo(row);
    ASSERT_TRUE(app_tests::PumpUntil([&] { return dialog_->Tables().GetItemImageId(0) >= 0; }));

    Command(IDC_RESET);
    // The cache is empty as soon as the command returns. The image list needs a wait, as it
    // belongs to the worker's next turn.
    EXPECT_EQ(dialog_->ThumbnailWorker().Cache().Size(), 0u);
    // The worker replaces the image list on its next turn.
    EXPECT_TRUE(app_tests::PumpUntil([&] { return dialog_->Thumbnails()->ImageCount() == 0; }, 10));
    app_tests::DropFiles(Window(), {WritePictureDocument(documents_)});
    for (int row = 0; row < 4; ++row) AskDisplayInfo(row);
    ASSERT_TRUE(app_tests::PumpUntil([&] { return dialog_->Tables().GetItemImageId(0) >= 0; }));
    EXPECT_EQ(AttachedCellSize(), 128);
}

TEST_F(MainDialogTest, ImportScansThePickedFolderAndRemembersIt) {
    OpenDialog();
    settings::Settings().lastFolder.Set(u"C:\\start here");
    std::vector<std::u16string> starts;
    const std::u16string folder = testing_files::ToProgramPath(documents_.Path());
    WriteTwoDocuments();
    // The picker captures the answer by reference, so assigning a new one changes what the next
    // Import command gets without setting another picker.
    app::MainDialog::PickedFolder answer{app::MainDialog::PickedFolder::Outcome::kCancelled, {}};
    dialog_->SetFolderPicker([&](HWND owner, std::u16string_view start) {
        EXPECT_EQ(owner, Window());
        starts.emplace_back(start);
        return answer;
    });

    // Cancelled: nothing changes.
    Command(IDC_IMPORT);
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_EQ(ListRowCount(ImageList()), 0);

    answer = {app::MainDialog::PickedFolder::Outcome::kChosen, folder};
    Command(IDC_IMPORT);
    // Waits for both conditions, as the busy state and the rows reach the test by different ways:
    // the state is stored at once and the rows come through the queue.
    ASSERT_TRUE(app_tests::PumpUntil([&] { return !dialog_->Busy() && ListRowCount(ImageList()) == 3; }));
    // The busy state is stored before its controls are enabled by the queued work: once the scan
    // worker has ended, everything it asked for is in the queue.
    dialog_->WaitForFolderScan();
    app_tests::PumpMessages();
    // Both pickers started in the folder set at the beginning, so the cancelled one did not change
    // the remembered folder.
    EXPECT_EQ(starts, (std::vector<std::u16string>{u"C:\\start here", u"C:\\start here"}));
    std::u16string stored;
    settings::ReadProgramString(u"m_last_folder", &stored);
    EXPECT_EQ(stored, folder);
    // The progress tab stays selected after the scan has ended, although the tabs can be used
    // again.
    EXPECT_EQ(dialog_->CurrentTab(), 3);
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_IMPORT)));
    EXPECT_EQ(app_tests::WindowText(Control(IDC_WORKER_STATUS)), u"... " + Text(14));

    // The next picker starts in the folder taken last.
    answer = {app::MainDialog::PickedFolder::Outcome::kCancelled, {}};
    Command(IDC_IMPORT);
    EXPECT_EQ(starts.back(), folder);
}

TEST_F(MainDialogTest, ImportOfAnItemWithoutFolderPathShowsAnErrorAndScansNothing) {
    OpenDialog();
    WriteTwoDocuments();
    dialog_->SetFolderPicker([](HWND, std::u16string_view) {
        return app::MainDialog::PickedFolder{app::MainDialog::PickedFolder::Outcome::kNoFileSystemPath, {}};
    });
    // The error box is modal: a watcher reads and closes it.
    std::u16string boxText;
    // Looks for the box up to 200 times at intervals of 50 ms, about 10 seconds. The text is
    // written before the thread ends and read after join(), so it needs no lock. If no box appears
    // the text stays empty and the comparison fails.
    std::thread watcher([&] {
        for (int tries = 0; tries < 200; ++tries) {
            Sleep(50);
            const HWND box = FindWindowW(L"#32770", nullptr);
            // The class name is shared by the dialogs of all programs, so the window found may be
            // a foreign one or the main dialog itself. Only a box owned by the main dialog is
            // accepted; otherwise the search goes on.
            if (!box || box == Window() || GetWindow(box, GW_OWNER) != Window()) continue;
            wchar_t text[256] = {};
            // 0xFFFF is the id of the text control in a standard message box. The text is fetched
            // by a message that the box's own modal loop answers.
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            boxText = platform::FromWide(text);
            // Posted, so that this thread does not wait for the box to close. The Import command
            // below returns only after that.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
    });
    Command(IDC_IMPORT);
    watcher.join();
    EXPECT_EQ(boxText, Text(39));
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_EQ(ListRowCount(ImageList()), 0);
}

TEST_F(MainDialogTest, CorpusDocumentsGetThumbnailsInEveryView) {
    const std::optional<std::filesystem::path> corpus = testing_files::CorpusRoot();
    // The corpus is optional, and the test counts as skipped without it. A corpus that is there
    // but lacks one of the three documents is an error, as the count below demands.
    if (!corpus) GTEST_SKIP() << "no document corpus beside the project: skipped";
    OpenDialog();
    std::vector<std::u16string> paths;
    for (const char* name : {"docs/python-docx/having-images.docx", "docs/apache-poi/60810.pptx",
                             "docs/phpspreadsheet/grouped_images.xlsx"}) {
        if (std::filesystem::exists(*corpus / name)) paths.push_back(testing_files::ToProgramPath(*corpus / name));
    }
    ASSERT_EQ(paths.size(), 3u) << "documents of the corpus are missing";
    app_tests::DropFiles(Window(), paths);
    const int rows = ListRowCount(ImageList());
    ASSERT_GT(rows, 0);
    catalogue::ItemTables& tables = dialog_->Tables();
    const struct {
        int command;
        int cellSize;
    } views[] = {{IDC_VIEW_256, 256}, {IDC_VIEW_128, 128}, {IDC_VIEW_512, 512}, {IDC_VIEW_DETAILS, 16}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.cellSize);
        ChooseView(view.command);
        ASSERT_TRUE(app_tests::PumpUntil([&] { return AttachedCellSize() == view.cellSize; }, 10));
        // Every visible row is painted or given up on; the PNG, JPEG and GIF ones get pictures.
        const auto done = [&] {
            // Looks at the rows again on each try, since visibility depends on the current view
            // and scroll position.
            for (int row = 0; row < rows; ++row) {
                if (dialog_->Thumbnails()->IsRowVisible(row) && !PainterDone(row)) return false;
            }
            return true;
        };
        ASSERT_TRUE(app_tests::PumpUntil(done, 60));
        int pictures = 0;
        for (int row = 0; row < rows; ++row) {
            if (!dialog_->Thumbnails()->IsRowVisible(row)) continue;
            const std::u16string name = tables.GetRow(row)->entryName;
            const std::u16string lower = platform::LowerCase(name);
            // These three formats must give a picture. Others may be given up on, and such a row
            // does not add to the count of pictures.
            const bool common = lower.ends_with(u".png") || lower.ends_with(u".jpeg") || lower.ends_with(u".gif");
            if (common) {
                EXPECT_GE(tables.GetItemImageId(row), 0) << platform::Utf16ToUtf8(name);
            }
            if (tables.GetItemImageId(row) >= 0) ++pictures;
        }
        EXPECT_GT(pictures, 0);
        // One picture per painted row, each of the cell size.
        EXPECT_EQ(dialog_->Thumbnails()->ImageCount(), pictures);
        EXPECT_EQ(AttachedCellSize(), view.cellSize);
    }
}

}  // namespace

namespace {

// The colours of the status bar's top and bottom pixel rows in the middle, as it paints itself.
std::pair<COLORREF, COLORREF> StatusBarEdgeColours(HWND statusBar) {
    // Has the status bar draw into a bitmap instead of reading the screen, so windows lying over
    // it do not matter.
    RECT client{};
    GetClientRect(statusBar, &client);
    platform::MemoryDc memory;
    platform::GdiObject<HBITMAP> bitmap;
    {
        const platform::WindowDc screen(nullptr);
        memory.reset(CreateCompatibleDC(screen.get()));
        // Made for the screen's device context. A fresh memory context holds a single monochrome
        // pixel, and a bitmap made to match it would lose the colours.
        bitmap.reset(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    }
    const HDC dc = memory.get();
    // Declared last, so it goes first and the bitmap is no longer selected when it is deleted.
    const platform::SelectedObject selected(dc, bitmap.get());
    SendMessageW(statusBar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    const int x = client.right / 2;
    return {GetPixel(dc, x, 0), GetPixel(dc, x, client.bottom - 1)};
}

TEST_F(MainDialogTest, GradientPaintFollowsTheSoftPaintSetting) {
    settings::WriteProgramInt(settings::kSoftPaintKey, 1);
    OpenDialog();
    const HWND statusBar = Control(IDC_STATUS_BAR);
    // Text away from the middle, where the colours are read.
    dialog_->SetStatusBarText(u"x");
    EXPECT_TRUE(dialog_->SoftPaint());
    const auto [top, bottom] = StatusBarEdgeColours(statusBar);
    EXPECT_EQ(bottom, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(top, bottom);
    // Adds up the colour channels to compare brightness: the gradient starts lighter at the top
    // and ends in the face colour at the bottom.
    EXPECT_GE(GetRValue(top) + GetGValue(top) + GetBValue(top),
              GetRValue(bottom) + GetGValue(bottom) + GetBValue(bottom));

    settings::WriteProgramInt(settings::kSoftPaintKey, 0);
    // The setting is read again by this call. Writing it alone leaves the open dialog as it is.
    dialog_->RepaintChrome();
    EXPECT_FALSE(dialog_->SoftPaint());
    // The status bar paints itself again, without the gradient's light top.
    EXPECT_EQ(top, app::GradientTopColour());
    EXPECT_NE(StatusBarEdgeColours(statusBar).first, app::GradientTopColour());
    // The setting outlives the dialog, and the dark theme test below counts on the gradient being
    // on.
    settings::WriteProgramInt(settings::kSoftPaintKey, 1);
}

TEST_F(MainDialogTest, LinkBarSitsOnTheStatusBarsRightEnd) {
    OpenDialog();
    const HWND statusBar = Control(IDC_STATUS_BAR);
    const char16_t* home = i18n::GetProductText(i18n::CurrentLanguage() == 0 ? 20 : 21);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(app_tests::WindowText(Control(IDC_HOME_LINK)), home);
    EXPECT_EQ(app_tests::WindowText(Control(IDC_DONATE)), Text(56));

    // Checks the place at two window sizes, so a position worked out once at creation would not
    // pass. The resize is handled before SetWindowPos returns, and the rectangles can be read at
    // once.
    for (const SIZE size : {SIZE{900, 600}, SIZE{1200, 700}}) {
        SetWindowPos(Window(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT bar{};
        RECT homeRect{};
        RECT donate{};
        GetWindowRect(statusBar, &bar);
        GetWindowRect(Control(IDC_HOME_LINK), &homeRect);
        GetWindowRect(Control(IDC_DONATE), &donate);
        RECT inside{};
        // If the overlap of bar and link equals the link, the link lies wholly inside the bar.
        EXPECT_TRUE(IntersectRect(&inside, &bar, &homeRect) && EqualRect(&inside, &homeRect));
        EXPECT_TRUE(IntersectRect(&inside, &bar, &donate) && EqualRect(&inside, &donate));
        EXPECT_LT(homeRect.right, donate.left);
        EXPECT_GT(donate.right, bar.right - 60);
        // The status text ends where the links begin.
        RECT textPart{};
        SendMessageW(statusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&textPart));
        // The status bar gives the part in its own coordinates, while the link's rectangle is in
        // screen coordinates. With two points the call converts both corners of the rectangle.
        MapWindowPoints(statusBar, nullptr, reinterpret_cast<POINT*>(&textPart), 2);
        EXPECT_LE(textPart.right, homeRect.left);
    }
}

}  // namespace

namespace {

TEST_F(MainDialogTest, ProgramMenuIsTheMenuBarAndTogglesTheMessageList) {
    // Set before the dialog opens, so that the message list starts hidden and the first menu
    // command shows it.
    settings::Settings().showWarningList.Set(0);
    OpenDialog();
    const HMENU bar = GetMenu(Window());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    wchar_t name[32] = {};
    GetMenuStringW(bar, 0, name, 32, MF_BYPOSITION);
    EXPECT_STREQ(name, L"Kelvasto");
    EXPECT_FALSE(IsWindowVisible(MessageList()));

    // A message added while the list is hidden is there when it is shown.
    dialog_->AddInfo(u"kept while hidden");
    RECT before{};
    GetWindowRect(ImageList(), &before);
    Command(app::kMenuShowMessageList);
    EXPECT_TRUE(IsWindowVisible(MessageList()));
    EXPECT_EQ(settings::ReadProgramInt(settings::kShowWarningList.key, -1), 1);
    EXPECT_TRUE(ListItemText(MessageList(), 0, 0).ends_with(u": Info: kept while hidden"));
    RECT after{};
    GetWindowRect(ImageList(), &after);
    // The image list makes room at its lower edge when the message list appears. The setting is
    // stored with each toggle, 1 here and 0 after the second.
    EXPECT_LT(after.bottom, before.bottom);

    Command(app::kMenuShowMessageList);
    EXPECT_FALSE(IsWindowVisible(MessageList()));
    EXPECT_EQ(settings::ReadProgramInt(settings::kShowWarningList.key, -1), 0);
}

}  // namespace

namespace {

TEST_F(MainDialogTest, DeveloperMarkerListsTheDeveloperDocumentsAtStart) {
    wchar_t previous[MAX_PATH] = {};
    // The marker and the document folder are looked for in the current directory, which belongs to
    // the whole process. It is remembered here and put back at the end for the tests that follow.
    GetCurrentDirectoryW(MAX_PATH, previous);
    const std::filesystem::path folder = documents_.Path() / "kelvasto-developer-documents";
    std::filesystem::create_directories(folder);
    testing_files::ZipBuilder zip;
    zip.AddFile("word/media/image1.png", testing_files::ToBytes("PNG"));
    testing_files::WriteBytes(folder / "dev.docx", zip.Finish());
    ASSERT_TRUE(SetCurrentDirectoryW(documents_.Path().c_str()));

    // Without the marker nothing is taken.
    OpenDialog();
    // The folder with its document is already there, so the missing marker alone accounts for the
    // empty list.
    EXPECT_EQ(ListRowCount(ImageList()), 0);
    dialog_.reset();

    // An empty file is enough: its presence counts, not its contents.
    testing_files::WriteBytes(documents_.Path() / "kelvasto-developer.marker", {});
    OpenDialog();
    EXPECT_EQ(ListRowCount(ImageList()), 1);
    SetCurrentDirectoryW(previous);
}

}  // namespace

namespace {

// Tests the decision alone, without a window. Dark is wanted in one combination only: offered,
// chosen by the system, and a disabling value of 0. The case with 7 shows that any value other
// than 0 disables it, not just 1.
TEST(DarkTheme, WantedOnlyWhereOfferedChosenAndNotDisabled) {
    const struct {
        bool offered;
        bool systemDark;
        int disabled;
        bool wanted;
    } cases[] = {{true, true, 0, true},   {true, true, 1, false},   {true, false, 0, false},
                 {false, true, 0, false}, {false, false, 0, false}, {true, true, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offered << c.systemDark << c.disabled);
        EXPECT_EQ(app::DarkThemeWanted(c.offered, c.systemDark, c.disabled), c.wanted);
    }
}

TEST_F(MainDialogTest, DarkThemeColoursTheListsBarsAndDialogAndLightRestoresThem) {
    OpenDialog();
    // Wine offers no dark mode: the program starts in the system's colours.
    EXPECT_FALSE(app::SystemOffersDarkMode());
    EXPECT_FALSE(dialog_->DarkTheme());
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(ImageList(), LVM_GETBKCOLOR, 0, 0)), GetSysColor(COLOR_WINDOW));

    dialog_->ApplyTheme(true);
    const app::Palette dark = app::DarkPalette();
    for (const HWND list : {ImageList(), MessageList()}) {
        EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list, LVM_GETBKCOLOR, 0, 0)), dark.window);
        EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0)), dark.windowText);
    }
    {
        // The block releases this device context before the light check takes its own, so that
        // check does not read the text colour set here.
        const platform::WindowDc windowDc(Window());
        const HDC dc = windowDc.get();
        // Asks as a static control does before it paints: the dialog sets the text colour in the
        // given context and returns the background brush. The brush stays the dialog's and is not
        // deleted here.
        const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
            Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Control(IDC_PROGRAM_ICON))));
        LOGBRUSH colour{};
        ASSERT_NE(brush, nullptr);
        ASSERT_EQ(GetObjectW(brush, sizeof(colour), &colour), static_cast<int>(sizeof(colour)));
        EXPECT_EQ(colour.lbColor, dark.face);
        EXPECT_EQ(GetTextColor(dc), dark.text);
    }
    // The status bar: the dark gradient with soft paint on.
    EXPECT_EQ(StatusBarEdgeColours(Control(IDC_STATUS_BAR)).first, dark.gradientTop);

    dialog_->ApplyTheme(false);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(ImageList(), LVM_GETBKCOLOR, 0, 0)), GetSysColor(COLOR_WINDOW));
    // The dialog's default colours again.
    const platform::WindowDc lightWindowDc(Window());
    const HDC lightDc = lightWindowDc.get();
    const auto lightBrush =
        reinterpret_cast<HBRUSH>(SendMessageW(Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(lightDc),
                                              reinterpret_cast<LPARAM>(Control(IDC_PROGRAM_ICON))));
    LOGBRUSH lightColour{};
    // A null brush is an acceptable answer in the light theme. The structure then keeps its zeroes
    // for the comparison below.
    if (lightBrush) GetObjectW(lightBrush, sizeof(lightColour), &lightColour);
    EXPECT_NE(lightColour.lbColor, dark.face);
    EXPECT_NE(GetTextColor(lightDc), dark.text);
}

}  // namespace

namespace {

// Runs the thread's messages until the quit message; its exit code, or -1 after the guard time.
long long WaitForQuitMessage() {
    // The same kind of guard as in the close test, with the exit code as the result. The guard's
    // timer and a failing GetMessageW both leave -1, which no caller expects. Taking WM_QUIT out
    // of the queue also lets the same thread run further message loops, so a test can open another
    // dialog afterwards.
    const UINT_PTR guard = SetTimer(nullptr, 0, 20000, nullptr);
    MSG message{};
    long long code = -1;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == guard) break;
        DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT) code = static_cast<long long>(message.wParam);
    KillTimer(nullptr, guard);
    return code;
}

TEST_F(MainDialogTest, ActionButtonsFollowTheRowCountWhileIdle) {
    OpenDialog();
    // True once all three buttons are in the wanted state. They follow the dialog's timer and not
    // the drop or reset itself, so the state is waited for, up to the given limit.
    const auto actions = [&](bool enabled) {
        return app_tests::PumpUntil(
            [&] {
                for (const int id : {IDC_RESET, IDC_EXPORT_ALL, IDC_EXPORT_ALL_PLUS}) {
                    if ((IsWindowEnabled(Control(id)) != FALSE) != enabled) return false;
                }
                return true;
            },
            5);
    };
    // The first tick finds no rows.
    EXPECT_TRUE(actions(false));
    // Import stays available with an empty list, since it is a way to fill it.
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_IMPORT)));
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    EXPECT_TRUE(actions(true));
    Command(IDC_RESET);
    EXPECT_TRUE(actions(false));
}

TEST_F(MainDialogTest, EndTheProgramAfterExportClosesWhenTheExportIsDone) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    Command(IDM_END_AFTER_EXPORT);
    // The messages of the finished export and the closing are handled in this loop. Waiting for
    // the worker first would also work, but the quit message would still have to be fetched.
    EXPECT_EQ(WaitForQuitMessage(), static_cast<long long>(app::kExitClosed));
    dialog_->WaitForExportWorker();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images_.Path() / "001"),
                            std::filesystem::directory_iterator()),
              3);
    // Put back when it has been acted on, so it does not apply to a later export with the same
    // flags.
    EXPECT_FALSE(flags_.EndAfterExport.load());
    EXPECT_FALSE(IsWindowVisible(Window()));
}

// Answers the after-export countdown from a thread of its own: the countdown is modal on the
// dialog's thread. Finds the window titled `title` of that thread, reads its line, then sends it
// `command`.
class CountdownAnswer {
public:
    // The search starts with construction, so the object has to exist before the command that
    // leads to the countdown. A window with another title gets no answer: line stays empty, and
    // the caller's comparison reports it.
    CountdownAnswer(DWORD dialogThread, std::u16string title, int command)
        : thread_([this, dialogThread, title = std::move(title), command] {
              const ULONGLONG end = GetTickCount64() + 60000;
              // Looks every 5 ms, so that the line is read while it still shows the starting
              // number. Gives up after 60 seconds.
              while (!window_ && GetTickCount64() < end) {
                  EnumThreadWindows(dialogThread, Find, reinterpret_cast<LPARAM>(this));
                  if (!window_) Sleep(5);
              }
              if (window_ && WindowText(window_) == title) {
                  line = WindowText(GetDlgItem(window_, IDC_COUNTDOWN_TEXT));
                  // Posted, so that the thread does not wait while the countdown closes and the
                  // action runs.
                  PostMessageW(window_, WM_COMMAND, static_cast<WPARAM>(command), 0);
              }
              // Set last. A reader who sees it true also sees the finished line, so line itself
              // needs no lock.
              done.store(true);
          }) {}
    // Waits for the thread, which uses this object's members. Without a countdown that can take
    // the full 60 seconds.
    ~CountdownAnswer() { thread_.join(); }

    std::u16string line;
    std::atomic<bool> done{false};

private:
    static std::u16string WindowText(HWND window) {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return platform::FromWide(text);
    }
    static BOOL CALLBACK Find(HWND window, LPARAM self) {
        // Recognises the countdown by its text control, not by its title, and waits until it is
        // visible. Returning FALSE ends the enumeration; TRUE moves on to the next window.
        if (GetDlgItem(window, IDC_COUNTDOWN_TEXT) && IsWindowVisible(window)) {
            reinterpret_cast<CountdownAnswer*>(self)->window_ = window;
            return FALSE;
        }
        return TRUE;
    }

    HWND window_ = nullptr;
    // Has to stay the last member: members are initialised in order of declaration, and the thread
    // begins to use line, done and window_ as soon as it is constructed.
    std::thread thread_;
};

TEST_F(MainDialogTest, AfterExportItemsCountDownThenActThroughTheMachine) {
    struct Case {
        int command;
        int answer;
        std::vector<std::string> calls;
        bool closes;
    };
    const Case cases[] = {
        {IDM_SHUTDOWN_AFTER_EXPORT, IDOK, {"start shutdown.exe"}, true},
        {IDM_STANDBY_AFTER_EXPORT, IDOK, {"suspend"}, false},
        {IDM_END_STANDBY_AFTER_EXPORT, IDOK, {"suspend"}, true},
        {IDM_END_STANDBY_AFTER_EXPORT, IDCANCEL, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SCOPED_TRACE(c.answer);
        OpenDialog();
        // The dialog keeps a pointer to this machine, so the dialog is reset at the end of the
        // pass, before the machine goes out of scope.
        shell::RecordingMachine machine;
        dialog_->SetMachine(machine);
        app_tests::DropFiles(Window(), WriteTwoDocuments());
        const int action = c.command == IDM_SHUTDOWN_AFTER_EXPORT  ? shell::kAfterExportShutdown
                           : c.command == IDM_STANDBY_AFTER_EXPORT ? shell::kAfterExportStandby
                                                                   : shell::kAfterExportStandbyAndClose;
        // Started before the command, because the countdown runs its own modal loop on this thread
        // and the test could not answer it from here.
        CountdownAnswer answer(GetCurrentThreadId(), shell::CountdownTextsFor(action).title, c.answer);
        Command(c.command);
        EXPECT_EQ(flags_.AfterExportAction.load(), action);
        ASSERT_TRUE(app_tests::PumpUntil([&] { return answer.done.load(); }, 60));
        EXPECT_EQ(answer.line, shell::CountdownLine(shell::CountdownTextsFor(action).prefix, 10,
                                                    shell::CountdownTextsFor(action).suffix));
        // In the last case the countdown is cancelled: no call reaches the machine and the window
        // stays, although the action chosen would have closed it. Standby alone also keeps the
        // window.
        if (c.closes) {
            // Command 2 reaches the dialog: the close sequence ends the program.
            EXPECT_EQ(WaitForQuitMessage(), static_cast<long long>(app::kExitClosed));
        } else {
            app_tests::PumpMessages();
            EXPECT_TRUE(IsWindowVisible(Window()));
        }
        dialog_->WaitForExportWorker();
        EXPECT_EQ(machine.calls, c.calls);
        dialog_.reset();
        // Clears what the destroyed dialog left in the thread's queue, so that the next pass
        // starts with an empty one.
        app_tests::PumpMessages();
    }
}

// The image list's third column: where each picture is used, in the current language, and the
// rows whose pictures are the same; the "Export all +" menu's item that writes each picture once.
std::string Rels(const std::string& targets) {
    // Writes one relationship for each target, separated by semicolons. The ids are the offsets at
    // which the targets begin, which keeps them distinct: "a;b" gives r0 for a and r2 for b. An
    // empty string gives an element without relationships, and a semicolon at the end adds no
    // empty target.
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t start = 0; start < targets.size();) {
        std::size_t end = targets.find(';', start);
        if (end == std::string::npos) end = targets.size();
        xml += "<Relationship Id=\"r" + std::to_string(start) + "\" Type=\"image\" Target=\"" +
               targets.substr(start, end - start) + "\"/>";
        start = end + 1;
    }
    return xml + "</Relationships>";
}

int LanguageNamed(std::u16string_view name) {
    for (int language = 0; language < i18n::LanguageCount(); ++language) {
        const char16_t* header = i18n::LanguageName(language);
        // Compares up to and including the tab that follows the name in the header, so a language
        // whose name merely begins with the given one does not match. Entries without a header are
        // passed over, and -1 means not found.
        if (header != nullptr && std::u16string_view(header).starts_with(std::u16string(name) + u"\t")) return language;
    }
    return -1;
}

class UsageColumnTest : public MainDialogTest {
protected:
    void TearDown() override {
        // The current language belongs to the whole process. It goes back here, also when a test
        // stopped early, so that later tests find the reference language.
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        MainDialogTest::TearDown();
    }
    // Waits until the usage worker has filled in the row's column (a generous safety net only).
    bool WaitForUsage(int row, const std::u16string& text) {
        return app_tests::PumpUntil([&] { return ListItemText(ImageList(), row, 2) == text; }, 60);
    }
    std::u16string MenuItemText(HMENU menu, UINT id) {
        wchar_t text[200] = {};
        GetMenuStringW(menu, id, text, 200, MF_BYCOMMAND);
        return platform::FromWide(text);
    }
    std::vector<std::u16string> WriteUsageDocuments() {
        // The first target is relative to the slide's folder, the second starts at the package
        // root and differs in case; both mean ppt/media/image1.png. Nothing refers to orphan.png.
        // The logo in b.docx has the same bytes as image1.png, so three rows hold two distinct
        // pictures.
        return {app_tests::WriteDocument(documents_, u"a.pptx",
                                         {{"_rels/.rels", Rels("")},
                                          {"ppt/slides/_rels/slide3.xml.rels", Rels("../media/image1.png")},
                                          {"ppt/slides/_rels/slide7.xml.rels", Rels("/ppt/media/IMAGE1.png")},
                                          {"ppt/media/image1.png", "LOGO"},
                                          {"ppt/media/orphan.png", "orphan"}}),
                app_tests::WriteDocument(documents_, u"b.docx",
                                         {{"_rels/.rels", Rels("")},
                                          {"word/_rels/header1.xml.rels", Rels("media/logo.png")},
                                          {"word/media/logo.png", "LOGO"}})};
    }
};

TEST_F(UsageColumnTest, PlacesFillInAfterADropInTwoLanguages) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteUsageDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 2), u"Used in");
    ASSERT_TRUE(WaitForUsage(0, u"slide 3, slide 7"));
    ASSERT_TRUE(WaitForUsage(1, u"not used"));
    // The text counts rows from 1, so "row 1" is index 0, the picture in a.pptx with the same
    // contents.
    ASSERT_TRUE(WaitForUsage(2, u"header; = row 1"));
    EXPECT_TRUE(app_tests::StatusBarText(Control(IDC_STATUS_BAR)).ends_with(u" (2 distinct)"));

    const int german = LanguageNamed(u"Deutsch");
    ASSERT_GE(german, 0);
    i18n::SetCurrentLanguage(german);
    // Switching the language alone changes nothing on screen; this call does. The new words are
    // checked without waiting, as the places were already found and are only expressed anew.
    dialog_->UpdateTexts();
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 2), u"Verwendet in");
    EXPECT_EQ(ListItemText(ImageList(), 0, 2), u"Folie 3, Folie 7");
    EXPECT_EQ(ListItemText(ImageList(), 1, 2), u"nicht verwendet");
    EXPECT_EQ(ListItemText(ImageList(), 2, 2), u"Kopfzeile; = Zeile 1");

    // Reset empties the column with the rows; a new drop fills it in again.
    Command(IDC_RESET);
    app_tests::PumpMessages();
    EXPECT_EQ(ListRowCount(ImageList()), 0);
    // Both documents are written again but only b.docx is dropped. The other copy of the logo is
    // not listed now, so the text has no reference to another row.
    app_tests::DropFiles(Window(), {WriteUsageDocuments()[1]});
    ASSERT_TRUE(WaitForUsage(0, u"Kopfzeile"));
}

// The documents of the start-up command line are listed before the window shows: their usage is
// read too.
TEST_F(UsageColumnTest, PlacesFillInForTheStartUpCommandLine) {
    const std::vector<std::u16string> documents = WriteUsageDocuments();
    OpenDialog(u"\"" + documents[0] + u"\"");
    ASSERT_EQ(ListRowCount(ImageList()), 2);
    ASSERT_TRUE(WaitForUsage(0, u"slide 3, slide 7"));
    ASSERT_TRUE(WaitForUsage(1, u"not used"));
}

TEST_F(UsageColumnTest, ExportEachPictureOnceIsAnItemOfExportAllPlus) {
    OpenDialog();
    platform::MenuHandle menu(CreatePopupMenu());
    ASSERT_TRUE(menu.get());
    app::MainDialog::FillExportAllPlusMenu(menu.get());
    EXPECT_EQ(MenuItemText(menu.get(), IDM_EXPORT_ONCE), u"Export each picture once");
    EXPECT_EQ(MenuItemText(menu.get(), IDM_END_AFTER_EXPORT), Text(58));
    const int czech = LanguageNamed(u"Czech");
    ASSERT_GE(czech, 0);
    // A menu gets its texts when it is filled, so the other language needs a second menu.
    i18n::SetCurrentLanguage(czech);
    platform::MenuHandle czechMenu(CreatePopupMenu());
    app::MainDialog::FillExportAllPlusMenu(czechMenu.get());
    EXPECT_EQ(MenuItemText(czechMenu.get(), IDM_EXPORT_ONCE), u"Exportovat každý obrázek jen jednou");
    // Back to the reference language before the export, because the message looked for at the end
    // is in English.
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);

    app_tests::DropFiles(Window(), WriteUsageDocuments());
    Command(IDM_EXPORT_ONCE);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    // Two distinct pictures of three rows: the logo under its first row's name, and the orphan.
    std::set<std::string> names;
    // Rows 0 and 2 hold the same picture. It is written once under row 0's name, image1.png, so
    // logo.png must not appear.
    for (const auto& entry : std::filesystem::directory_iterator(images_.Path() / "001"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"image1.png", "orphan.png"}));
    std::vector<std::u16string> messages;
    for (int row = 0; row < ListRowCount(MessageList()); ++row) messages.push_back(ListItemText(MessageList(), row, 0));
    // Three rows less two distinct pictures leave one copy. The whole list is searched, since
    // other messages of the export may stand above or below.
    EXPECT_NE(std::find(messages.begin(), messages.end(), u"1 copies were not written again"), messages.end());
}

TEST_F(UsageColumnTest, CorpusDocumentsGetTheirPlaces) {
    const std::optional<std::filesystem::path> corpus = testing_files::CorpusRoot();
    if (!corpus) GTEST_SKIP() << "no document corpus beside the project: skipped";
    OpenDialog();
    app_tests::DropFiles(Window(), {testing_files::ToProgramPath(*corpus / "docs" / "python-docx")});
    const int rows = ListRowCount(ImageList());
    ASSERT_GT(rows, 0);
    // Every picture of these documents is referenced by a part: each row gets a place.
    int headerRow = -1;
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        // Waits row by row, as the places arrive in the background. An empty column means not yet
        // read, while a picture without a reference would say "not used".
        ASSERT_TRUE(app_tests::PumpUntil([&] { return !ListItemText(ImageList(), row, 2).empty(); }, 60));
        EXPECT_NE(ListItemText(ImageList(), row, 2), u"not used");
        if (ListItemText(ImageList(), row, 0).ends_with(u"having-images.docx\t (word/media/image3.png) ")) headerRow = row;
    }
    // having-images.docx shows its third picture in the document and in the header.
    ASSERT_GE(headerRow, 0) << "having-images.docx is missing from the corpus";
    // Two places of one picture are joined in a single text, and the language switch below has to
    // translate both of them.
    EXPECT_EQ(ListItemText(ImageList(), headerRow, 2), u"document, header");
    i18n::SetCurrentLanguage(LanguageNamed(u"Deutsch"));
    dialog_->UpdateTexts();
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 2), u"Verwendet in");
    EXPECT_EQ(ListItemText(ImageList(), headerRow, 2), u"Dokument, Kopfzeile");
}

}  // namespace

