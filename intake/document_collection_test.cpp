/*
 * Checks which paths the document collection hands to the scan, in what order, and what it tells
 * the view, the shell and the item list on the way. Expected paths are compared with those a
 * recording scan collects, and side effects with prefixed lines in an event log, such as "search:"
 * or "busy:". Many tests describe a folder tree to a fake file search, while others write real
 * files and use the system's search. Hooks that run during a scan or a fetch set Stop or hold a
 * thread at an exact point of the walk, so no test depends on timing.
 */
#include "intake/document_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/image_scan.h"
#include "intake/file_search.h"
#include "intake/shell_items.h"
#include "intake/test_collection.h"
#include "platform/text.h"
#include "tests/test_files.h"

namespace {

using intake_tests::CollectionTest;
using intake_tests::Document;
using intake_tests::Narrow;
using intake_tests::Number;
using Paths = std::vector<std::u16string>;

// Must equal the language pack's text for a cancelled level, which the walk passes to AddInfo. The
// tests build their expectation as this text repeated once for each open folder level.
constexpr char16_t kCancelled[] = u"Cancellation by user";

// For comparisons where the order comes from the file system or does not matter. Duplicates stay,
// so a path scanned twice still differs from one scanned once. The argument is a copy, so the
// caller's vector keeps its order.
std::vector<std::u16string> Sorted(std::vector<std::u16string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(CollectionTest, DroppedFolderScansEveryFileInItAndItsSubfolders) {
    // The text file must reach the scan like the others, because the walk does not judge file
    // types. It yields no listed item, which is why files[1] is absent from the expected list
    // further down.
    const Paths files = {
        WriteFile(u"a.docx", Document()),
        WriteFile(u"notes.txt", testing_files::ToBytes("not a document")),
        WriteFile(u"sub\\b.docx", Document()),
        WriteFile(u"sub\\deeper\\c.pptx", Document("ppt/media/image2.png")),
    };
    // A folder met as an entry is walked but not offered to the scan, so an empty one must leave
    // no trace among the scanned paths.
    MakeFolder(u"empty");
    const Paths dropped = {Folder()};

    Collection(&intake::SystemFileSearch()).TakeDroppedFiles(dropped);

    const Paths scanned = scan_.Paths();
    // Has to stop the test when nothing was scanned, since front() and begin() + 1 below are
    // undefined on an empty vector.
    ASSERT_FALSE(scanned.empty());
    // The folder itself is offered first, and passed over by the scan; then every file once.
    EXPECT_EQ(scanned.front(), Folder());
    EXPECT_EQ(Sorted(Paths(scanned.begin() + 1, scanned.end())), Sorted(files));
    EXPECT_TRUE(scan_.UnlockedScans().empty());
    // TakeDroppedFiles does not refresh the list itself, so the "refresh:3" expected at the end of
    // the log comes from the steps after it. The list therefore has to be read before the log is
    // compared.
    EXPECT_EQ(Sorted(ListedDocuments()), Sorted({files[0], files[2], files[3]}));

    // The dialog refreshes the list after a drop; the drop itself only runs the status timer.
    EXPECT_EQ(log_.Lines(), (Paths{u"timer:20", u"sleep:100 status:... Ready", u"stop-timer", u"refresh:3"}));
    EXPECT_EQ(catalogue::CurrentStatusText(), u"... Ready");
}

TEST_F(CollectionTest, DroppedFolderAndFilesAreTakenInTheGivenOrder) {
    // b comes before a, and y before x in the folder, so a collection that sorted its paths would
    // fail. The expected order also shows a dropped folder walked completely before the next
    // dropped path is taken.
    fakeFiles_.AddFile(u"C:\\d\\b.docx");
    fakeFiles_.AddFile(u"C:\\d\\a.docx");
    fakeFiles_.AddFolder(u"C:\\f", {u"y.docx", u"x.docx"});
    const Paths dropped = {u"C:\\d\\b.docx", u"C:\\f", u"C:\\d\\a.docx"};

    Collection().TakeDroppedFiles(dropped);

    // Dropped paths keep their case.
    EXPECT_EQ(scan_.Paths(), (Paths{u"C:\\d\\b.docx", u"C:\\f", u"C:\\f\\y.docx", u"C:\\f\\x.docx", u"C:\\d\\a.docx"}));
    EXPECT_EQ(log_.With(u"search:"), Paths{u"C:\\f\\"});
}

TEST_F(CollectionTest, DropSkipsPathsLongerThanTheWalkCanHold) {
    // "C:\" takes 3 characters and the run of letters 516, which makes exactly 519, the longest
    // path accepted. One more letter gives 520.
    const std::u16string fits = u"C:\\" + std::u16string(intake::kMaxWalkPath - 3, u'a');
    const std::u16string tooLong = fits + u"b";
    fakeFiles_.AddFile(fits);
    fakeFiles_.AddFile(tooLong);
    // The path that is too long comes first, to show that it is skipped on its own and does not
    // end the drop.
    const Paths dropped = {tooLong, fits};

    Collection().TakeDroppedFiles(dropped);

    // The length is tested before the lookup, so the long path is not even searched for, although
    // the fake file search knows it.
    EXPECT_EQ(log_.With(u"lookup:"), Paths{fits});
    EXPECT_EQ(scan_.Paths(), Paths{fits});
}

TEST_F(CollectionTest, PathNotFoundIsResolvedThroughTheShellOnce) {
    fakeFiles_.AddFile(u"C:\\d\\a.docx");
    fakeFiles_.AddFolder(u"C:\\f", {u"x.docx"});
    // Covers a child of each kind: a file, an empty path, a folder with content and a path the
    // file system does not find. The empty and the missing one fail the lookup and, without the
    // fallback, are dropped silently.
    shell_.items[u"::{virtual}"] = {u"C:\\d\\a.docx", u"", u"C:\\f", u"C:\\missing.docx"};

    // False although children were scanned: the result only says whether the file system itself
    // found the path.
    EXPECT_FALSE(Collection().AddPath(u"::{virtual}", true));
    // The children are added without the fallback: those not found are not handed to the shell again.
    EXPECT_EQ(shell_.asked, Paths{u"::{virtual}"});
    EXPECT_EQ(scan_.Paths(), (Paths{u"C:\\d\\a.docx", u"C:\\f", u"C:\\f\\x.docx"}));

    EXPECT_FALSE(Collection().AddPath(u"::{virtual}", false));
    EXPECT_FALSE(Collection().AddPath(u"C:\\missing.docx", false));
    // Still one request: neither call without the fallback may reach the shell.
    EXPECT_EQ(shell_.asked.size(), 1u);
    EXPECT_TRUE(Collection().AddPath(u"C:\\d\\a.docx", true));
}

TEST_F(CollectionTest, DotPathsAndDotFolderEntriesAreNotWalked) {
    fakeFiles_.AddFolder(u".", {u"x.docx"});
    fakeFiles_.AddFolder(u"..", {u"y.docx"});
    // A trailing "\" marks an entry as a folder in the fake file search. The ".." without it is
    // thus a file entry, which the walk's dot test lets through because that test applies to
    // folders only.
    fakeFiles_.AddFolder(u"C:\\f", {u".\\", u"..\\", u"a.docx", u"sub\\", u"..", u"", u"b.docx"});
    fakeFiles_.AddFolder(u"C:\\f\\sub", {u".\\", u"..\\", u"c.docx"});

    EXPECT_TRUE(Collection().AddPath(u".", true));
    EXPECT_TRUE(Collection().AddPath(u"..", true));
    EXPECT_TRUE(Collection().AddPath(u"C:\\f", true));

    // "." and ".." as paths are offered but not walked; as folder entries they are skipped. A file
    // entry named ".." is an ordinary entry; an empty name is left out.
    EXPECT_EQ(scan_.Paths(),
              (Paths{u".", u"..", u"C:\\f", u"C:\\f\\a.docx", u"C:\\f\\sub\\c.docx", u"C:\\f\\..", u"C:\\f\\b.docx"}));
    // Neither "." nor ".." may appear here, since AddPath returns after offering them.
    EXPECT_EQ(log_.With(u"search:"), (Paths{u"C:\\f\\", u"C:\\f\\sub\\"}));
}

TEST_F(CollectionTest, StopDuringAWalkLogsOneCancellationPerOpenLevelAndKeepsWhatWasFound) {
    struct Case {
        const char* name;
        // Each pair is a folder's full path and its entries in the order the search delivers them;
        // a trailing "\" marks a subfolder.
        std::vector<std::pair<std::u16string, Paths>> folders;
        // Stop is pressed as this path is scanned (or, with stopAtFetch, fetched).
        std::u16string stopAt;
        bool stopAtFetch;
        Paths scanned;
        // The number of folder levels open when Stop is noticed, one line for each.
        int cancellations;
    };
    // The cases reach the different places where a level notices Stop. In the first, a4 sets it;
    // each of the four levels then fetches its next entry, sees the flag and logs, so no z entry
    // is scanned. In the second there is no next entry, so the test after the loop logs for all
    // three levels. In the third, c is fetched but not scanned. In the fourth, b arrives with
    // FindFirst, so the new level cancels before its loop, then its parent after fetching z: two
    // lines.
    const Case cases[] = {
        {"every level has entries after the open folder",
         {{u"C:\\t", {u"a1", u"s1\\", u"z1"}},
          {u"C:\\t\\s1", {u"a2", u"s2\\", u"z2"}},
          {u"C:\\t\\s1\\s2", {u"a3", u"s3\\", u"z3"}},
          {u"C:\\t\\s1\\s2\\s3", {u"a4", u"z4"}}},
         u"C:\\t\\s1\\s2\\s3\\a4",
         false,
         {u"C:\\t\\a1", u"C:\\t\\s1\\a2", u"C:\\t\\s1\\s2\\a3", u"C:\\t\\s1\\s2\\s3\\a4"},
         4},
        {"the open folder is the last entry of each level",
         {{u"C:\\t", {u"a1", u"s1\\"}}, {u"C:\\t\\s1", {u"a2", u"s2\\"}}, {u"C:\\t\\s1\\s2", {u"a3"}}},
         u"C:\\t\\s1\\s2\\a3",
         false,
         {u"C:\\t\\a1", u"C:\\t\\s1\\a2", u"C:\\t\\s1\\s2\\a3"},
         3},
        {"Stop while the next entry is fetched",
         {{u"C:\\t", {u"a", u"b", u"c", u"d"}}},
         u"C:\\t\\c",
         true,
         {u"C:\\t\\a", u"C:\\t\\b"},
         1},
        {"Stop at the first entry of a new level",
         {{u"C:\\t", {u"a", u"s\\", u"z"}}, {u"C:\\t\\s", {u"b", u"c"}}},
         u"C:\\t\\s\\b",
         true,
         {u"C:\\t\\a"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own log, tables, stop flag and counter, so nothing carries over from
        // the case before. Only the shell is shared, and a folder walk does not use it.
        intake_tests::EventLog log;
        intake_tests::RecordingView view(log);
        intake_tests::FakeFileSearch files(log);
        for (const auto& [folder, entries] : c.folders) files.AddFolder(folder, entries);
        catalogue::ItemTables tables;
        intake_tests::TableScan tableScan(tables);
        intake_tests::RecordingScan scan;
        scan.SetNext(&tableScan);
        std::atomic<bool> scanAbort{false};
        intake::FolderCounter counter;
        intake::DocumentCollection collection(scan, tables, files, shell_, view, scanAbort);
        collection.SetFolderCounter(counter);
        // Replaces the real 100 ms wait before the status timer stops, which each case would
        // otherwise spend.
        collection.SetSleep([](std::chrono::milliseconds) {});
        // Stop has to be set from inside the walk: RunFolderScan clears the flag when it starts,
        // so setting it beforehand would have no effect.
        if (c.stopAtFetch) {
            files.onFetch = [&](const std::u16string& path) {
                if (path == c.stopAt) scanAbort = true;
            };
        } else {
            scan.onScan = [&](std::u16string_view path) {
                if (path == c.stopAt) scanAbort = true;
            };
        }

        collection.RunFolderScan(u"C:\\t");

        EXPECT_EQ(scan.Paths(), c.scanned);
        EXPECT_EQ(log.With(u"info:"), Paths(c.cancellations, kCancelled));
        // The items found before Stop stay and are listed.
        EXPECT_EQ(tables.RowCount(), static_cast<int>(c.scanned.size()));
        // A cancelled scan still runs the whole closing sequence, so the dialog does not stay
        // busy.
        EXPECT_EQ(log.Lines().back(), u"busy:0");
    }
}

TEST_F(CollectionTest, StopDuringAWalkOfARealDeepTree) {
    // A chain of folders with one document each; Stop comes with the deepest one, whatever order
    // the system lists each folder's two entries in.
    constexpr int kDepth = 6;
    std::u16string relative;
    Paths documents;
    // Level 1 writes d1.docx, level 2 s1\d2.docx, and level 6 s1\s2\s3\s4\s5\d6.docx. The last
    // level adds no further subfolder, so the deepest folder holds just its document.
    for (int level = 1; level <= kDepth; ++level) {
        documents.push_back(WriteFile(relative + u"d" + Number(level) + u".docx", Document()));
        if (level < kDepth) relative += u"s" + Number(level) + u"\\";
    }
    scan_.onScan = [&](std::u16string_view path) {
        if (path == documents.back()) scanAbort_ = true;
    };

    Collection(&intake::SystemFileSearch()).RunFolderScan(Folder());

    // When the deepest document is scanned, all six folders are open, whether or not their own
    // documents have been reached. The number of lines is thus fixed even though the listing order
    // is not.
    EXPECT_EQ(log_.With(u"info:"), Paths(kDepth, kCancelled));
    const Paths scanned = scan_.Paths();
    ASSERT_FALSE(scanned.empty());
    // Only the last path is certain. A folder whose subfolder is listed before its document is
    // cancelled before that document is scanned.
    EXPECT_EQ(scanned.back(), documents.back());
    // What was scanned before Stop is in the list the walk ends with.
    EXPECT_EQ(Sorted(ListedDocuments()), Sorted(scanned));
    // The first refresh is the one RunFolderScan makes after the walk; reading the list above may
    // add later ones, hence front().
    EXPECT_EQ(log_.With(u"refresh:").front(), Number(static_cast<long long>(scanned.size())));
}

TEST_F(CollectionTest, StopAlreadySetEndsAWalkAtItsFirstEntry) {
    fakeFiles_.AddFolder(u"C:\\t", {u"a.docx", u"s\\"});
    fakeFiles_.AddFolder(u"C:\\t\\s", {u"b.docx"});
    // WalkFolder, unlike the intakes that start a scan or a drop, does not clear the flag, so Stop
    // is still set when the folder opens.
    scanAbort_ = true;

    Collection().WalkFolder(u"C:\\missing");
    Collection().WalkFolder(u"");
    EXPECT_TRUE(log_.With(u"info:").empty());  // no search, nothing to cancel
    EXPECT_EQ(counter_.Value(), 0);

    // An empty folder is not taken for the root of the current drive.
    EXPECT_EQ(log_.With(u"search:"), Paths{u"C:\\missing\\"});

    Collection().WalkFolder(u"C:\\t");
    EXPECT_EQ(log_.With(u"info:"), Paths{kCancelled});
    EXPECT_TRUE(scan_.Paths().empty());
    EXPECT_EQ(counter_.Value(), 1);  // the folder was opened and counted before the test
}

TEST_F(CollectionTest, EveryIntakeClearsStopWhenItStarts) {
    // Named in lower case because the command line below is lower-cased before its path is looked
    // up: "C:\f" arrives as "c:\f".
    fakeFiles_.AddFolder(u"c:\\f", {u"x.docx"});
    scan_.SetNext(&tableScan_);

    scanAbort_ = true;
    Collection().TakeCommandLine(u"C:\\f");
    EXPECT_FALSE(scanAbort_.load());
    scanAbort_ = true;
    const Paths dropped = {u"c:\\f"};
    Collection().TakeDroppedFiles(dropped);
    EXPECT_FALSE(scanAbort_.load());
    scanAbort_ = true;
    Collection().RunFolderScan(u"c:\\f");
    EXPECT_FALSE(scanAbort_.load());

    EXPECT_EQ(Sorted(scan_.Paths()),
              Sorted({u"c:\\f", u"c:\\f\\x.docx", u"c:\\f", u"c:\\f\\x.docx", u"c:\\f\\x.docx"}));
    // A Stop left over from before would have cancelled the walk at its first entry and logged a
    // line.
    EXPECT_TRUE(log_.With(u"info:").empty());
}

TEST_F(CollectionTest, ItemCountAppearsOnlyAfterMoreThanTwentyFoldersWereOpened) {
    Paths subfolders;
    // With the parent folder this makes 43 opened folders, just enough for two displays: the 22nd
    // and the 43rd.
    for (int i = 1; i <= 42; ++i) {
        const std::u16string name = u"f" + Number(100 + i);
        subfolders.push_back(name + u"\\");
        fakeFiles_.AddFolder(u"C:\\r\\" + name, {u"doc.docx"});
    }
    fakeFiles_.AddFolder(u"C:\\r", subfolders);
    scan_.SetNext(&tableScan_);

    // The search that was started last before each status bar text.
    const auto displays = [&] {
        Paths after;
        std::u16string lastSearch;
        // The walk starts a folder's search before it counts the folder, so the last search line
        // names the folder whose opening brought the display up.
        for (const std::u16string& line : log_.Lines()) {
            if (line.starts_with(u"search:")) lastSearch = line.substr(7);
            if (line.starts_with(u"statusbar:")) after.push_back(line.substr(10) + u" at " + lastSearch);
        }
        return after;
    };

    Collection().WalkFolder(u"C:\\r");
    // Folders 1 to 21 (C:\r and f101 to f120) show nothing; the 22nd and the 43rd show the count.
    EXPECT_EQ(displays(), (Paths{u"Items:20 at C:\\r\\f121\\", u"Items:41 at C:\\r\\f142\\"}));

    // The counter keeps its rhythm across walks: 21 folders after the last display, not 22.
    Collection().WalkFolder(u"C:\\r");
    // The first walk leaves the counter at 1 and the parent folder raises it to 2. f120 then finds
    // it at 21, which is more than 20, so the count is shown and the counter returns to 1; f141
    // finds it at 21 again. The count stays at 42 because the second walk meets the same
    // documents.
    EXPECT_EQ(displays(), (Paths{u"Items:20 at C:\\r\\f121\\", u"Items:41 at C:\\r\\f142\\",
                                 u"Items:42 at C:\\r\\f120\\", u"Items:42 at C:\\r\\f141\\"}));
}

TEST_F(CollectionTest, WalkKeepsEveryPathWithinTheWalkBuffers) {
    // 515 characters: the folder, its "\" and "*.*" make 519.
    const std::u16string folder = u"C:\\" + std::u16string(intake::kMaxWalkPath - 7, u'f');
    ASSERT_EQ(folder.size() + 4, intake::kMaxWalkPath);
    const std::u16string name3(3, u'n');  // 516 + 3 = 519: fits
    const std::u16string name4(4, u'n');  // 520: skipped
    // The entry that is too long comes first, so the ones after it prove that the walk goes on.
    // "sub" itself fits, 516 + 3 = 519, but the pattern for searching it does not, so it is
    // entered and left without a search.
    fakeFiles_.AddFolder(folder, {name4, name3, u"sub\\", u"z"});
    fakeFiles_.AddFolder(folder + u"\\sub", {u"never.docx"});
    const std::u16string longer = folder + u"g";
    fakeFiles_.AddFolder(longer, {u"never.docx"});
    // 516 characters with its "\", which is not doubled: "*.*" makes 519.
    const std::u16string withSlash = u"C:\\" + std::u16string(intake::kMaxWalkPath - 7, u'g') + u"\\";
    ASSERT_EQ(withSlash.size() + 3, intake::kMaxWalkPath);
    fakeFiles_.AddFolder(withSlash.substr(0, withSlash.size() - 1), {u"w"});

    Collection().WalkFolder(folder);
    Collection().WalkFolder(longer);
    Collection().WalkFolder(withSlash);

    // The sub-folder's own search would need 523 characters; the longer folder's 520.
    EXPECT_EQ(log_.With(u"search:"), (Paths{folder + u"\\", withSlash}));
    EXPECT_EQ(scan_.Paths(), (Paths{folder + u"\\" + name3, folder + u"\\z", withSlash + u"w"}));
    // Only the two folders really searched are counted; those turned away for their length return
    // before the counter.
    EXPECT_EQ(counter_.Value(), 2);
}

TEST_F(CollectionTest, DocumentsAreScannedUnderTheIntakeLockAndNotBetween) {
    fakeFiles_.AddFolder(u"C:\\t", {u"a.docx", u"s\\", u"b.docx"});
    fakeFiles_.AddFolder(u"C:\\t\\s", {u"c.docx"});
    Paths lockedWhileFetching;
    // Runs as an entry is fetched, which is between two documents. Finding the intake lock taken
    // there would mean that the walk holds it for longer than one scan.
    fakeFiles_.onFetch = [&](const std::u16string& path) {
        if (!intake_tests::IntakeLockIsFree()) lockedWhileFetching.push_back(path);
    };

    Collection().RunFolderScan(u"C:\\t");

    EXPECT_EQ(scan_.Paths(), (Paths{u"C:\\t\\a.docx", u"C:\\t\\s\\c.docx", u"C:\\t\\b.docx"}));
    EXPECT_TRUE(scan_.UnlockedScans().empty());
    EXPECT_TRUE(lockedWhileFetching.empty());
}

// Lets one thread wait for a signal from another, without a time limit of its own.
class Gate {
public:
    void Open() {
        {
            // The flag changes under the lock, so a waiter cannot test it, miss the change and
            // then sleep through the notification.
            const std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock_);
        // The condition covers both a gate opened before the wait began and a wake-up without a
        // signal. Nothing closes the gate again, so later waits return at once.
        changed_.wait(guard, [&] { return open_; });
    }

private:
    std::mutex lock_;  // guards open_
    std::condition_variable changed_;
    bool open_ = false;
};

TEST_F(CollectionTest, DropIsTakenWhileTheImportWalkIsBetweenDocuments) {
    fakeFiles_.AddFolder(u"C:\\t", {u"a.docx", u"b.docx"});
    fakeFiles_.AddFile(u"C:\\d\\dropped.docx");
    Gate workerBetweenDocuments;
    Gate dropTaken;
    // Runs on the scan worker and holds it after a.docx has been scanned and before b.docx is. If
    // the walk kept the intake lock here, the drop would block on it and the test would hang.
    fakeFiles_.onFetch = [&](const std::u16string& path) {
        if (path != u"C:\\t\\b.docx") return;
        workerBetweenDocuments.Open();
        dropTaken.Wait();
    };

    ASSERT_TRUE(Collection().StartFolderScanWorker(u"C:\\t"));
    // Without this wait the drop could come before a.docx, and the order expected below would be a
    // matter of chance.
    workerBetweenDocuments.Wait();
    const Paths dropped = {u"C:\\d\\dropped.docx"};
    Collection().TakeDroppedFiles(dropped);
    dropTaken.Open();
    Collection().WaitForFolderScan();

    EXPECT_EQ(scan_.Paths(), (Paths{u"C:\\t\\a.docx", u"C:\\d\\dropped.docx", u"C:\\t\\b.docx"}));
    EXPECT_TRUE(scan_.UnlockedScans().empty());
}

TEST_F(CollectionTest, ImportRunsTheScanWorkerSequence) {
    fakeFiles_.AddFolder(u"C:\\t", {u"a.docx", u"s\\"});
    fakeFiles_.AddFolder(u"C:\\t\\s", {u"b.docx"});
    scan_.SetNext(&tableScan_);
    std::u16string statusAtFirstFetch;
    // Captures the status text while the walk is running, because the final "... Ready" has
    // replaced it by the time RunFolderScan returns.
    fakeFiles_.onFetch = [&](const std::u16string& path) {
        if (path == u"C:\\t\\a.docx") statusAtFirstFetch = catalogue::CurrentStatusText();
    };

    Collection().RunFolderScan(u"C:\\t");

    EXPECT_EQ(statusAtFirstFetch, u"C:\\t");
    EXPECT_EQ(log_.Lines(), (Paths{u"timer:20", u"search:C:\\t\\", u"search:C:\\t\\s\\", u"refresh:2",
                                   u"sleep:100 status:... Ready", u"stop-timer", u"busy:0"}));
}

TEST_F(CollectionTest, ScanWorkerRunsOneScanAtATimeAndIsJoined) {
    fakeFiles_.AddFolder(u"C:\\t", {u"a.docx"});
    Gate release;
    bool firstRun = true;
    // Holds the first scan at its first fetch, so the worker is certain to be running while the
    // second start is tried.
    fakeFiles_.onFetch = [&](const std::u16string&) {
        if (firstRun) release.Wait();
    };

    ASSERT_TRUE(Collection().StartFolderScanWorker(u"C:\\t"));
    EXPECT_TRUE(Collection().FolderScanRunning());
    EXPECT_FALSE(Collection().StartFolderScanWorker(u"C:\\u"));
    release.Open();
    Collection().WaitForFolderScan();
    EXPECT_FALSE(Collection().FolderScanRunning());
    // One pair only: the refused start must return before it touches the busy state.
    EXPECT_EQ(log_.With(u"busy:"), (Paths{u"1", u"0"}));

    // Changed only after WaitForFolderScan has joined the worker that reads it, so the two threads
    // do not access it at the same time.
    firstRun = false;
    ASSERT_TRUE(Collection().StartFolderScanWorker(u"C:\\t"));
    // The destructor joins the worker. Nothing sets Stop here, so the second scan runs to its end
    // and its closing "busy:0" is already logged when reset() returns.
    collection_.reset();  // waits for the second scan
    EXPECT_EQ(log_.With(u"busy:"), (Paths{u"1", u"0", u"1", u"0"}));
    EXPECT_EQ(log_.With(u"search:"), (Paths{u"C:\\t\\", u"C:\\t\\"}));
    EXPECT_EQ(log_.Lines().back(), u"busy:0");
}

TEST_F(CollectionTest, CatalogueScanRecordsTheDocumentsImages) {
    const std::u16string document = WriteFile(u"One.docx", Document());
    scan_.SetNext(&catalogueScan_);

    EXPECT_TRUE(Collection(&intake::SystemFileSearch()).AddPath(document, false));

    EXPECT_EQ(ListedDocuments(), Paths{document});
    // An item is found under the lower-cased document path, a "\" and the image's name inside the
    // document, which keeps its forward slashes.
    EXPECT_TRUE(tables_.FindItem(platform::LowerCase(document + u"\\word/media/image1.png")).has_value());
}

#ifndef _WIN32
TEST_F(CollectionTest, SymbolicLinkLoopsAreNotFollowed) {
    namespace fs = std::filesystem;
    const std::u16string a = WriteFile(u"a.docx", Document());
    const std::u16string b = WriteFile(u"sub\\b.docx", Document());
    // Three ways into a loop: "self" leads to the scratch folder from within it, "up" from sub
    // back to its parent, and "here" from sub to itself. The relative targets are resolved from
    // the folder that holds the link.
    fs::create_directory_symlink(scratch_.Path(), scratch_.Path() / "self");
    fs::create_directory_symlink("..", scratch_.Path() / "sub" / "up");
    fs::create_directory_symlink(".", scratch_.Path() / "sub" / "here");
    fs::create_symlink("a.docx", scratch_.Path() / "link.docx");

    // Followed, the links would make the walk branch at every level; the guard ends it with Stop
    // so that a broken walk fails instead of running on.
    class CountingSearch final : public intake::FileSearch {
    public:
        explicit CountingSearch(std::atomic<bool>& stop) : stop_(stop) {}
        std::unique_ptr<intake::FolderSearch> FindFirst(std::u16string_view folder,
                                                        intake::FolderEntry& first) override {
            // Sets the same flag the collection tests, so a walk gone astray cancels itself and
            // fails the checks on the search count and on the cancellation lines.
            if (++searches > 100) stop_ = true;
            return intake::SystemFileSearch().FindFirst(folder, first);
        }
        intake::PathInfo LookUp(std::u16string_view path) override { return intake::SystemFileSearch().LookUp(path); }
        int searches = 0;

    private:
        std::atomic<bool>& stop_;
    };
    CountingSearch search(scanAbort_);
    const Paths dropped = {Folder()};

    Collection(&search).TakeDroppedFiles(dropped);

    EXPECT_EQ(search.searches, 2);  // the folder and sub
    EXPECT_TRUE(log_.With(u"info:").empty());
    // A link to a file is an ordinary entry.
    EXPECT_EQ(Sorted(scan_.Paths()), Sorted({Folder(), a, b, InFolder(u"link.docx")}));
    // The linked document is listed under the link's own path, beside the file it points to.
    EXPECT_EQ(Sorted(ListedDocuments()), Sorted({a, b, InFolder(u"link.docx")}));
}
#endif

}  // namespace
