#include "app/main_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_test_support.h"
#include "app/filter_test_state.h"
#include "app/handoff.h"
#include "app/resource_ids.h"
#include "catalogue/format_size.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace {

using app_tests::ListItemText;
using app_tests::ListRowCount;
using testing_files::ScratchFolder;

std::u16string Text(int id) { return i18n::GetText(id); }

// The real main dialog from template 145, driven with the messages a user's actions send.
class MainDialogTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        app_tests::ResetFilterState();
        // Exports go to numbered folders below a temp image folder of this test alone.
        catalogue::SetTempImageFolder(testing_files::ToProgramPath(images_.Path()) + u"\\");
    }
    void TearDown() override { dialog_.reset(); }

    void OpenDialog(std::u16string commandLine = {}) {
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::move(commandLine));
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
    void Command(int id) { SendMessageW(Window(), WM_COMMAND, static_cast<WPARAM>(id), 0); }

    // a.docx with two images and a non-image part, b.docx with one image of the same name.
    std::vector<std::u16string> WriteTwoDocuments() {
        return {app_tests::WriteDocument(documents_, u"a.docx",
                                         {{"word/document.xml", "<w:document/>"},
                                          {"word/media/image1.png", "PNG bytes of a"},
                                          {"word/media/image2.jpeg", "JPEG bytes of a, longer"}}),
                app_tests::WriteDocument(documents_, u"b.docx", {{"word/media/image1.png", "PNG bytes of b"}})};
    }

    ScratchFolder documents_;
    ScratchFolder images_;
    exporter::RunFlags flags_;
    std::unique_ptr<app::MainDialog> dialog_;
    std::mutex openedLock_;
    std::vector<std::u16string> opened_;
};

TEST_F(MainDialogTest, DropFillsImageListInKeyOrderAndStatusBar) {
    OpenDialog();
    std::vector<std::u16string> paths = WriteTwoDocuments();
    // A file that is no ZIP is offered too and left out.
    paths.push_back(documents_.Write(u"notes.docx", testing_files::ToBytes("plain text")));
    app_tests::DropFiles(Window(), paths);

    ASSERT_EQ(ListRowCount(ImageList()), 3);
    const std::u16string a = paths[0];
    const std::u16string b = paths[1];
    EXPECT_EQ(ListItemText(ImageList(), 0, 0), a + u"\t (word/media/image1.png) ");
    EXPECT_EQ(ListItemText(ImageList(), 1, 0), a + u"\t (word/media/image2.jpeg) ");
    EXPECT_EQ(ListItemText(ImageList(), 2, 0), b + u"\t (word/media/image1.png) ");
    EXPECT_EQ(ListItemText(ImageList(), 0, 1), catalogue::FormatSize(14));
    EXPECT_EQ(ListItemText(ImageList(), 2, 2), u"");

    const std::u16string status = app_tests::StatusBarText(GetDlgItem(Window(), IDC_STATUS_BAR));
    EXPECT_EQ(status, Text(14) + u" // " + Text(33) + u":3 " + catalogue::FormatSize(14 + 23 + 14));
}

TEST_F(MainDialogTest, DroppedFolderIsWalkedAndSecondDropAddsToList) {
    OpenDialog();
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
    EXPECT_EQ(ListRowCount(ImageList()), 4);
}

TEST_F(MainDialogTest, ExportAllWritesEntryBytesIntoFirstNumberedFolder) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);

    Command(IDC_EXPORT_ALL);
    EXPECT_TRUE(dialog_->Busy());
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();

    const std::filesystem::path target = images_.Path() / "001";
    // Rows are written last to first: b's image1.png takes the plain name.
    EXPECT_EQ(testing_files::ReadBytes(target / "image1.png"), testing_files::ToBytes("PNG bytes of b"));
    EXPECT_EQ(testing_files::ReadBytes(target / "image1 (1).png"), testing_files::ToBytes("PNG bytes of a"));
    EXPECT_EQ(testing_files::ReadBytes(target / "image2.jpeg"), testing_files::ToBytes("JPEG bytes of a, longer"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), std::filesystem::directory_iterator()), 3);
    {
        std::lock_guard<std::mutex> guard(openedLock_);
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
    EXPECT_EQ(ListItemText(MessageList(), rows - 1, 0), Text(40));
    EXPECT_EQ(ListRowCount(ImageList()), 3);

    // The next export takes the next folder.
    Command(IDC_EXPORT_ALL);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();
    EXPECT_TRUE(std::filesystem::exists(images_.Path() / "002" / "image1 (1).png"));
}

TEST_F(MainDialogTest, ExportSelectedWritesOnlyTheSelectedRows) {
    OpenDialog();
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(ImageList(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));

    Command(IDM_EXPORT_SELECTED);
    dialog_->WaitForExportWorker();
    app_tests::PumpMessages();

    const std::filesystem::path target = images_.Path() / "001";
    EXPECT_TRUE(std::filesystem::exists(target / "image2.jpeg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(flags_.ExportSelectedOnly.load());
}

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
    EXPECT_EQ(dialog_->Tables().ItemCount(), 0u);
    EXPECT_EQ(dialog_->Tables().RowCount(), 0);

    // The same documents come back as new items.
    app_tests::DropFiles(Window(), WriteTwoDocuments());
    EXPECT_EQ(ListRowCount(ImageList()), 3);
}

TEST_F(MainDialogTest, StartCommandLineIsTakenAtInitialisation) {
    const std::vector<std::u16string> paths = WriteTwoDocuments();
    OpenDialog(u"\"" + paths[0] + u"\" \"" + paths[1] + u"\"");
    ASSERT_EQ(ListRowCount(ImageList()), 3);
    // Paths from a command line are taken lower-cased.
    EXPECT_EQ(ListItemText(ImageList(), 0, 0), platform::LowerCase(paths[0]) + u"\t (word/media/image1.png) ");
}

TEST_F(MainDialogTest, TextsComeFromTheLanguagePack) {
    OpenDialog();
    const char16_t* product = i18n::GetProductText(26);
    ASSERT_NE(product, nullptr);
    EXPECT_TRUE(app_tests::WindowText(Window()).starts_with(std::u16string(product) + u" [Unicode]"));

    const HWND tabs = Control(IDC_TABS);
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    const int tabTexts[] = {60, 61, 65, 62};
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(app_tests::TabLabel(tabs, tab), Text(tabTexts[tab]));
    }
    const struct {
        int control;
        std::u16string text;
    } buttons[] = {{IDC_RESET, Text(9)},   {IDC_EXPORT_ALL, Text(29)}, {IDC_EXPORT_ALL_PLUS, Text(57)},
                   {IDC_IMPORT, Text(64)}, {IDC_STOP, Text(7)},        {IDC_MORE_FREEWARE, u"... " + Text(89)}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.control);
        EXPECT_EQ(app_tests::WindowText(Control(button.control)), button.text);
    }
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 0), Text(47));
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 1), Text(48));
    EXPECT_EQ(app_tests::ColumnTitle(ImageList(), 2), u"");
    EXPECT_EQ(app_tests::ColumnTitle(MessageList(), 0), Text(49));
    // The info text is two paragraphs with real line breaks.
    const std::u16string info = app_tests::WindowText(Control(IDC_INFO_TEXT));
    EXPECT_TRUE(info.starts_with(Text(3).substr(0, 20)));
    EXPECT_NE(info.find(u"\r\n\r\n"), std::u16string::npos);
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
        settings::WriteIniInt(settings::kTheProgramSection, settings::kTabSelectionKey, c.stored);
        OpenDialog();
        EXPECT_EQ(SendMessageW(Control(IDC_TABS), TCM_GETCURSEL, 0, 0), c.shown);
        EXPECT_EQ(dialog_->CurrentTab(), c.shown);
        EXPECT_TRUE(IsWindowVisible(Control(c.visibleControl)));
        EXPECT_FALSE(IsWindowVisible(Control(IDC_PROGRESS)));
        dialog_.reset();
    }
}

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

    flags_.ExportIdle.store(false);
    Command(IDC_STOP);
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_TRUE(flags_.ExportIdle.load());
    EXPECT_TRUE(flags_.ScanAbort.load());
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_STOP)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_TABS)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_IMPORT)));
}

TEST_F(MainDialogTest, MessagesCarryDateTimeAndKind) {
    OpenDialog();
    wchar_t date[96] = {};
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
    OpenDialog();
    const int before = ListRowCount(MessageList());
    std::thread worker([this] {
        dialog_->AddMessageRow(u"from the worker", exporter::kInfoIcon);
        dialog_->SetStatusBarText(u"worker status");
        dialog_->SetRowCount(0);
        dialog_->SelectTab(2);
    });
    worker.join();
    EXPECT_EQ(ListRowCount(MessageList()), before);
    app_tests::PumpMessages();
    ASSERT_EQ(ListRowCount(MessageList()), before + 1);
    EXPECT_EQ(ListItemText(MessageList(), 0, 0), u"from the worker");
    EXPECT_EQ(app_tests::StatusBarText(Control(IDC_STATUS_BAR)), u"worker status");
    EXPECT_EQ(SendMessageW(Control(IDC_TABS), TCM_GETCURSEL, 0, 0), 2);
}

TEST_F(MainDialogTest, CloseCommandSavesPlacementAndQuitsWithItsExitCode) {
    OpenDialog();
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
    quit = message.message == WM_QUIT;
    KillTimer(nullptr, guard);
    ASSERT_TRUE(quit);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(app::kExitClosed));
}

TEST_F(MainDialogTest, EnterDoesNothing) {
    OpenDialog();
    Command(1);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_TRUE(IsWindow(Window()));
}

}  // namespace
