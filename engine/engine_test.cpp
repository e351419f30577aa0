#include "engine/engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/image_scan.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_files::ToBytes;

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// The main dialog as the engine sees it. The test's thread is the interface thread: a call from
// there runs at once, a call from a worker is queued until the test runs the queue, as the window
// runs its posted work.
class AsyncDialog final : public catalogue::ListView, public intake::IntakeView, public exporter::SilentExportView {
public:
    void Attach(catalogue::ItemTables& tables) { tables_ = &tables; }
    void RunQueued() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(lock_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }
    int shownRows = 0;

    // catalogue::ListView
    void RowsChanged() override {
        OnInterfaceThread([this] { shownRows = tables_->RowCount(); });
    }
    void SetStatusBarText(std::u16string_view) override {}
    // intake::IntakeView
    void AddInfo(std::u16string_view) override {}
    void StartStatusTimer(int) override {}
    void StopStatusTimer() override {}
    void SetBusy(bool) override {}

private:
    void OnInterfaceThread(std::function<void()> task) {
        if (std::this_thread::get_id() == interfaceThread_) {
            task();
            return;
        }
        const std::lock_guard lock(lock_);
        tasks_.push_back(std::move(task));
    }

    const std::thread::id interfaceThread_ = std::this_thread::get_id();
    catalogue::ItemTables* tables_ = nullptr;
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
};

// Holds the export worker in its end steps (the wait before the folder is opened) until opened.
class EndStepGate {
public:
    void Wait() {
        std::unique_lock lock(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitUntilEntered() {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        const std::lock_guard lock(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(i18n::LoadLanguagePack());
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        filters::SetFilterPatterns({}, {});
        catalogue::SetTempImageFolder(Program(scratch.Path() / "img") + u"\\");
        dialog.Attach(engine.Tables());
        engine.Collection().SetSleep([](std::chrono::milliseconds) {});
        engine.Export().SetSleep([this](int) {
            if (EndStepGate* gate = gate_) gate->Wait();
        });
    }

    static std::u16string Program(const fs::path& path) { return testing_files::ToProgramPath(path); }

    // A document with `images` PNG entries at folder/name.
    fs::path Document(const fs::path& folder, const std::string& name, int images) {
        testing_files::ZipBuilder zip;
        for (int i = 0; i < images; ++i) {
            zip.AddFile("word/media/" + name + "-" + std::to_string(i) + ".png", ToBytes("picture " + name));
        }
        fs::create_directories(folder);
        testing_files::WriteBytes(folder / (name + ".docx"), zip.Finish());
        return folder / (name + ".docx");
    }

    void Drop(const fs::path& document) {
        const std::vector<std::u16string> paths{Program(document)};
        engine.Collection().TakeDroppedFiles(paths);
        engine.Tables().RefreshList(false);
    }

    static engine::ExportRequest Into(const fs::path& folder) {
        engine::ExportRequest request;
        request.targetFolder = Program(folder);
        return request;
    }

    testing_files::ScratchFolder scratch;
    AsyncDialog dialog;
    exporter::RunFlags flags;
    engine::Engine engine{flags, {dialog, dialog, dialog}};
    EndStepGate* gate_ = nullptr;
};

// The scan worker's refresh is applied after the interface thread's own, later one: the list must
// still show every row the tables hold, and "Export all" must write them all.
TEST_F(EngineTest, TheLastRowCountAppliedIsTheNewest) {
    Document(scratch.Path() / "walked", "a", 1);
    Document(scratch.Path() / "walked", "b", 1);
    const fs::path dropped = Document(scratch.Path() / "dropped", "c", 3);

    ASSERT_TRUE(engine.Collection().StartFolderScanWorker(Program(scratch.Path() / "walked")));
    engine.Collection().WaitForFolderScan();  // its row change is queued, not yet applied
    Drop(dropped);
    EXPECT_EQ(dialog.shownRows, 5);
    dialog.RunQueued();
    EXPECT_EQ(dialog.shownRows, 5);

    ASSERT_EQ(engine.StartExport(Into(scratch.Path() / "out")), engine::ExportStart::kStarted);
    engine.WaitForExport();
    EXPECT_EQ(NamesIn(scratch.Path() / "out").size(), 5u);
}

// An export asked for while the previous one is in its end steps (after Stop, say) waits for it and
// then runs as asked; it leaves no flag behind for the export after it.
TEST_F(EngineTest, AnExportAskedDuringTheEndStepsRunsOnceTheyAreDone) {
    Drop(Document(scratch.Path(), "doc", 3));
    EndStepGate gate;
    gate_ = &gate;
    ASSERT_EQ(engine.StartExport(Into(scratch.Path() / "first")), engine::ExportStart::kStarted);
    gate.WaitUntilEntered();

    engine::ExportRequest selected = Into(scratch.Path() / "selected");
    selected.selectedOnly = true;
    selected.selectedRows = {1};
    EXPECT_EQ(engine.StartExport(selected), engine::ExportStart::kWaiting);
    EXPECT_FALSE(flags.ExportSelectedOnly.load());
    EXPECT_TRUE(engine.ExportRunning());
    gate.Open();
    engine.WaitForExport();
    EXPECT_FALSE(engine.ExportRunning());
    EXPECT_EQ(NamesIn(scratch.Path() / "first").size(), 3u);
    EXPECT_EQ(NamesIn(scratch.Path() / "selected"), std::set<std::string>{"doc-1.png"});

    ASSERT_EQ(engine.StartExport(Into(scratch.Path() / "all")), engine::ExportStart::kStarted);
    engine.WaitForExport();
    EXPECT_EQ(NamesIn(scratch.Path() / "all").size(), 3u);
}

TEST_F(EngineTest, StopDropsTheExportThatWaits) {
    Drop(Document(scratch.Path(), "doc", 2));
    EndStepGate gate;
    gate_ = &gate;
    ASSERT_EQ(engine.StartExport(Into(scratch.Path() / "first")), engine::ExportStart::kStarted);
    gate.WaitUntilEntered();
    EXPECT_EQ(engine.StartExport(Into(scratch.Path() / "second")), engine::ExportStart::kWaiting);
    engine.StopExport();
    gate.Open();
    engine.WaitForExport();
    EXPECT_FALSE(fs::exists(scratch.Path() / "second"));
    EXPECT_FALSE(engine.ExportRunning());
}

TEST_F(EngineTest, TheThreadStartWrapsEveryExport) {
    Drop(Document(scratch.Path(), "doc", 1));
    std::vector<std::thread::id> wrapped;
    engine.SetThreadStart([&](const std::function<void()>& body) {
        wrapped.push_back(std::this_thread::get_id());
        body();
    });
    ASSERT_EQ(engine.StartExport(Into(scratch.Path() / "out")), engine::ExportStart::kStarted);
    engine.WaitForExport();
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_NE(wrapped[0], std::this_thread::get_id());
    EXPECT_EQ(NamesIn(scratch.Path() / "out").size(), 1u);
}

}  // namespace
