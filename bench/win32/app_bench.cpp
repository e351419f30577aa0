// Benchmark of the Windows program itself, run under Wine by ./kelvasto.sh bench. It prints
// figures, never judges them:
//   1. the start of a private copy of Kelvasto.exe to its shown main dialog, and Esc to its end;
//   2. a drop of a document tree on the real main dialog (in this process) to the filled list;
//   3. a view button to painted thumbnails of every row the list shows;
//   4. how fast the interface thread answers while the Import scan or the export runs.
//
//   kelvasto_app_bench.exe [--runs N] TREE...
// The smallest tree (in documents) is dropped, painted and exported; the next larger one is
// scanned by Import (the smallest again when there is only one).
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <wrl/client.h>

#include "app/app_test_support.h"
#include "app/handoff.h"
#include "app/main_dialog.h"
#include "app/program_process.h"
#include "app/resource_ids.h"
#include "catalogue/image_scan.h"
#include "export/export_worker.h"
#include "export/run_flags.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/remove_file.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"
#include "transfer/base64.h"
#include "transfer/drag_records.h"
#include "transfer/win32/clipboard.h"
#include "transfer/win32/drag_out.h"
#include "transfer/win32/image_list_transfer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app_tests::PressEsc;

// Guards only: a broken program must not hang the benchmark.
constexpr double kGuardSeconds = 120;
// The longest the ping thread waits for one answer; a message that outlasts it counts as sent but
// gives no round trip.
constexpr UINT kPingGuardMilliseconds = 10000;
// At this spacing the two-second idle measurement sends about 100 messages.
constexpr auto kPingPeriod = std::chrono::milliseconds(20);
// Corpus documents with many PNG and JPEG pictures, for thumbnails that really decode.
constexpr const char* kCorpusPictureDocuments[] = {
    "docs/apache-poi/60810.pptx", "docs/phpspreadsheet/double_attr_drawing.xlsx",
    "docs/open-xml-sdk/complex2005_12rtm.docx", "docs/apache-tika/017097.docx", "docs/python-docx/having-images.docx"};

using testing_files::Narrow;

// Milliseconds with their fraction, from a steady clock, so that a change of the system time
// during a run cannot distort a figure.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The format must consume exactly one double. A result longer than 63 characters would be cut by
// snprintf, not overrun the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Pumps this thread's messages until the predicate holds, looking every millisecond (the tests'
// PumpUntil sleeps up to 50 ms, too coarse to time with). False after the guard time.
template <typename Predicate>
bool PumpUntilFine(Predicate predicate, double guardSeconds = kGuardSeconds) {
    // The guard is given as a double, so it has to be cast to the clock's own ticks before it can
    // be added to a time point.
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(guardSeconds));
    // The predicate is asked before the first wait, so a condition that already holds costs no
    // pause. It runs on the calling thread between two rounds of messages and may itself send
    // messages to windows of this thread.
    while (!predicate()) {
        if (Clock::now() > end) return false;
        // Waits on no handles, so it ends when input arrives or after 1 ms. QS_ALLINPUT covers
        // messages sent by other threads too, which lets the pings of section 4 wake the loop
        // instead of waiting for the next tick.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        app_tests::PumpMessages();
    }
    return true;
}

// Waits without blocking the windows of this thread: timers, paints and messages from workers are
// still handled meanwhile. A plain sleep would hold them all up.
void PumpFor(double milliseconds) {
    const Clock::time_point start = Clock::now();
    PumpUntilFine([&] { return MillisecondsSince(start) >= milliseconds; });
}

// ---- Figures and the printed tables -------------------------------------------------------

struct Samples {
    std::vector<double> values;

    void Add(double value) { values.push_back(value); }
    bool Empty() const { return values.empty(); }
    int Count() const { return static_cast<int>(values.size()); }
    // Interpolates linearly between the two nearest sorted values; q must lie in 0 to 1. For 10,
    // 20, 30, 40 and q = 0.95 the position is 0.95 * 3 = 2.85, so the result is 30 + (40 - 30) *
    // 0.85 = 38.5; the median of the same values is 25. No values give 0.
    double Quantile(double q) const {
        if (values.empty()) return 0;
        // Sorts a copy, so that the samples keep the order they were taken in and the method can
        // be const.
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const double at = q * static_cast<double>(sorted.size() - 1);
        const auto low = static_cast<std::size_t>(at);
        // At q = 1 the position is the last index itself; the cap keeps the upper neighbour inside
        // the vector.
        const std::size_t high = std::min(low + 1, sorted.size() - 1);
        return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
    }
    double Median() const { return Quantile(0.5); }
    double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// A table in Markdown form, columns padded; the first column left-aligned, the others right.
class Table {
public:
    explicit Table(std::vector<std::string> headings) : headings_(std::move(headings)) {}
    void Add(std::vector<std::string> cells) {
        // Brings every row to the heading count: missing cells become empty and surplus ones are
        // dropped. Print depends on it, since its width vector has one entry per heading.
        cells.resize(headings_.size());
        rows_.push_back(std::move(cells));
    }
    void Print() const {
        // Three is the least width of a column. Widths count bytes of the narrow text, so a cell
        // with multi-byte characters is padded as if it were longer than it looks.
        std::vector<std::size_t> widths(headings_.size(), 3);
        const auto measure = [&](const std::vector<std::string>& cells) {
            for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
        };
        measure(headings_);
        for (const auto& row : rows_) measure(row);
        const auto print = [&](const std::vector<std::string>& cells) {
            std::printf("|");
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const int width = static_cast<int>(widths[i]);
                if (i == 0) {
                    std::printf(" %-*s |", width, cells[i].c_str());
                } else {
                    std::printf(" %*s |", width, cells[i].c_str());
                }
            }
            std::printf("\n");
        };
        print(headings_);
        std::printf("|");
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // A cell is printed with a space on both sides, so the rule needs width + 2
            // characters: width + 1 dashes and then a dash or the colon that tells Markdown to
            // align right. A column of width 3 gets "----:".
            std::printf("%s%s|", std::string(widths[i] + 1, '-').c_str(), i == 0 ? "-" : ":");
        }
        std::printf("\n");
        for (const auto& row : rows_) print(row);
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    std::vector<std::string> headings_;
    std::vector<std::vector<std::string>> rows_;
};

// measure, runs, median, min, max (milliseconds), then the extra cells.
std::vector<std::string> TimingRow(const std::string& measure, const Samples& samples,
                                   std::vector<std::string> extra = {}) {
    // The order of the first five cells is fixed: name, run count, then median, minimum and
    // maximum at indexes 2 to 4. The menu benchmarks overwrite those three by index to show more
    // decimals.
    std::vector<std::string> cells{measure, std::to_string(samples.Count())};
    if (samples.Empty()) {
        // A measure without a single good run still fills its three time cells, so the extra cells
        // stay under their headings.
        cells.insert(cells.end(), {"failed", "-", "-"});
    } else {
        cells.push_back(Format("%.1f", samples.Median()));
        cells.push_back(Format("%.1f", samples.Min()));
        cells.push_back(Format("%.1f", samples.Max()));
    }
    cells.insert(cells.end(), extra.begin(), extra.end());
    return cells;
}

// Per second at the median time.
std::string Rate(double amount, const Samples& milliseconds) {
    // A median of zero would divide by zero, so it gives a dash like a measure without samples.
    // Otherwise 500 documents at a median of 250 ms give 500 / 0.25 = 2000 per second.
    if (milliseconds.Empty() || milliseconds.Median() <= 0) return "-";
    return Format("%.0f", amount / (milliseconds.Median() / 1000.0));
}

// Set by Problem and not cleared again: one failed step anywhere makes Run return 1, although the
// remaining benchmarks still go on and print their tables.
bool failed = false;

// Reports and remembers a failure but does not end anything; the caller decides whether to skip
// the run or leave its benchmark.
void Problem(const std::string& text) {
    failed = true;
    std::fprintf(stderr, "kelvasto_app_bench: %s\n", text.c_str());
    std::fflush(stderr);
}

// Goes to stderr, so that standard output holds just the Markdown report and can be redirected by
// itself.
void Progress(const std::string& text) {
    std::fprintf(stderr, "-- %s\n", text.c_str());
    std::fflush(stderr);
}

// ---- The trees ----------------------------------------------------------------------------

struct Tree {
    // Kept without a trailing separator, except for a root such as "C:\"; the last table of
    // section 4 takes the text after the last backslash as the tree's name.
    std::u16string folder;
    std::vector<std::u16string> documents;  // every file below the folder, sorted
    std::uint64_t bytes = 0;
};

// Gives nothing for a folder that cannot be opened or holds no regular file. Run relies on this
// when it takes the first document of a tree without a test. The length limit of 3 keeps a drive
// root intact: "Z:\docs\" becomes "Z:\docs", but "Z:\" stays.
std::optional<Tree> ReadTree(std::u16string folder) {
    while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    Tree tree;
    tree.folder = folder;
    std::error_code error;
    fs::recursive_directory_iterator walk(fs::path(folder), error);
    if (error) return std::nullopt;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return std::nullopt;
        // Directories are walked into but not listed; just regular files count as documents,
        // whatever their extension.
        if (!walk->is_regular_file(error)) continue;
        tree.documents.push_back(testing_files::ToProgramPath(walk->path()));
        tree.bytes += walk->file_size(error);
    }
    // A directory walk has no promised order. Sorting makes the first document, which section 1
    // opens, and the order of the dropped paths the same in each run over the same tree.
    std::sort(tree.documents.begin(), tree.documents.end());
    if (tree.documents.empty()) return std::nullopt;
    return tree;
}

std::string Describe(const Tree& tree) {
    // Holds the figures alone; the folder is joined as a string, so a long path is not cut. MB
    // here means 1,000,000 bytes.
    char text[96];
    std::snprintf(text, sizeof text, " (%zu documents, %.1f MB)", tree.documents.size(),
                  static_cast<double>(tree.bytes) / 1e6);
    return Narrow(tree.folder) + text;
}

// The number and total size of the regular files below a folder. A folder that does not exist
// gives zero and zero, which the export benchmark takes as a run that wrote nothing.
std::pair<std::size_t, std::uint64_t> FilesBelow(const fs::path& folder) {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error); !error && walk != fs::recursive_directory_iterator();
         walk.increment(error)) {
        if (walk->is_regular_file(error)) {
            ++files;
            bytes += walk->file_size(error);
        }
    }
    return {files, bytes};
}

// ---- 1. Start of the program to its shown main dialog ------------------------------------

struct StartRun {
    double visible = 0;    // start to the main dialog shown (with its rows, when a document was given)
    double answering = 0;  // start to the first answer of its interface thread after that
    double closing = 0;    // Esc to the end of the process
    int rows = 0;
};

// Starts the program once, waits for its dialog, closes it with Esc and returns the three times.
// Failures before the process has ended give nothing, and the caller then adds no sample; an
// unexpected exit code is reported but keeps the times. With wantRows the dialog counts as shown
// only when its list has at least one row.
std::optional<StartRun> StartOnce(const app_tests::ProgramCopy& copy, const std::wstring& arguments, bool wantRows) {
    app_tests::RunningProgram program;
    StartRun run;
    const Clock::time_point start = Clock::now();
    if (!program.Start(copy.Program(), arguments)) {
        Problem("cannot start " + Narrow(platform::FromWide(copy.Program())));
        return std::nullopt;
    }
    HWND dialog = nullptr;
    HWND list = nullptr;
    const bool shown = PumpUntilFine([&] {
        // An ended process stops the wait at once instead of using up the guard time. The
        // predicate is then true without a dialog to measure, which is why the process is tested
        // again after the wait.
        if (WaitForSingleObject(program.Handle(), 0) != WAIT_TIMEOUT) return true;
        // The window handles are kept between polls, so later rounds do not search for them again
        // and ask just for the row count.
        if (!dialog) dialog = program.MainDialog();
        if (!dialog) return false;
        if (!wantRows) return true;
        if (!list) list = GetDlgItem(dialog, IDC_IMAGE_LIST);
        LRESULT count = 0;
        // The list belongs to another process. LVM_GETITEMCOUNT carries no pointers, so it can
        // cross that border without shared memory; a failed send counts as not ready yet and is
        // tried again at the next poll.
        if (!list || !app_tests::SendToProgram(list, LVM_GETITEMCOUNT, 0, 0, &count)) return false;
        run.rows = static_cast<int>(count);
        return count > 0;
    });
    // Read straight after the wait, before the checks, so the figure's resolution is that of the
    // polling, about a millisecond.
    run.visible = MillisecondsSince(start);
    if (!shown || !dialog || WaitForSingleObject(program.Handle(), 0) != WAIT_TIMEOUT) {
        Problem("the program's main dialog did not show");
        return std::nullopt;
    }
    if (!app_tests::WaitUntilSettled(dialog)) {
        Problem("the program's interface thread did not answer");
        return std::nullopt;
    }
    // Measured from the start of the process like the time before it, not from the moment the
    // dialog was shown, so it is the larger of the two.
    run.answering = MillisecondsSince(start);

    const Clock::time_point closeStart = Clock::now();
    PressEsc(dialog);
    const auto ended = [&] { return WaitForSingleObject(program.Handle(), 0) == WAIT_OBJECT_0; };
    if (!PumpUntilFine(ended, 10)) {
        Problem("Esc did not end the program; trying command 2");
        // The fallback ends the program by its close command so that it does not stay behind. The
        // run is still reported as a problem, even if the command works.
        PostMessageW(dialog, WM_COMMAND, IDM_CLOSE, 0);
        if (!PumpUntilFine(ended, 20)) {
            Problem("command 2 did not end the program either");
            return std::nullopt;
        }
    }
    run.closing = MillisecondsSince(closeStart);
    DWORD exitCode = 0;
    // Valid only because the process has ended by now; for a running process the call would give
    // STILL_ACTIVE (259) instead of an exit code.
    GetExitCodeProcess(program.Handle(), &exitCode);
    if (exitCode != static_cast<DWORD>(app::kExitClosed)) {
        Problem("the program ended with " + std::to_string(exitCode) + ", not " + std::to_string(app::kExitClosed));
    }
    return run;
}

void BenchStart(const std::u16string& document, int runs) {
    std::printf("## 1. Start of a private copy of Kelvasto.exe to its shown main dialog\n\n");
    std::printf(
        "Each start is a new process (Wine's process start included); one warm-up start is not counted. "
        "Esc hides the window at once; the process ends with the program's 200 ms close timer.\n");
    std::printf("Document on the command line: %s\n\n", Narrow(document).c_str());
    // One copy serves every start of this benchmark, so the warm-up and the timed starts run the
    // same executable file.
    const app_tests::ProgramCopy copy;
    if (!copy.Ready()) {
        Problem(copy.Problem());
        return;
    }
    // The quotes keep a path with spaces together as one argument.
    const std::wstring withDocument = L"\"" + platform::ToWide(document) + L"\"";
    // The warm-up brings the executable and its libraries into the file cache. Its times are
    // thrown away, but a problem in it still marks the whole benchmark as failed.
    StartOnce(copy, L"", false);

    Samples plainVisible, plainAnswering, plainClosing, documentVisible, documentAnswering, documentClosing;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        Progress("start " + std::to_string(i + 1) + " of " + std::to_string(runs));
        // The two kinds of start alternate, so a slow spell of the machine falls on both and not
        // on one alone. A failed start adds no sample, and the table's run count then shows fewer
        // than were asked for.
        if (const std::optional<StartRun> run = StartOnce(copy, L"", false)) {
            plainVisible.Add(run->visible);
            plainAnswering.Add(run->answering);
            plainClosing.Add(run->closing);
        }
        if (const std::optional<StartRun> run = StartOnce(copy, withDocument, true)) {
            documentVisible.Add(run->visible);
            documentAnswering.Add(run->answering);
            documentClosing.Add(run->closing);
            // The row label shows the count of the last good start; it stays 0 if none succeeded.
            rows = run->rows;
        }
    }
    Table table({"measure", "runs", "median (ms)", "min (ms)", "max (ms)"});
    table.Add(TimingRow("no arguments: start to main dialog visible", plainVisible));
    table.Add(TimingRow("no arguments: start to first WM_NULL answer", plainAnswering));
    table.Add(TimingRow("no arguments: Esc to process end", plainClosing));
    const std::string withRows = "one document (" + std::to_string(rows) + " rows): ";
    table.Add(TimingRow(withRows + "start to dialog visible with its rows", documentVisible));
    table.Add(TimingRow(withRows + "start to first WM_NULL answer", documentAnswering));
    table.Add(TimingRow(withRows + "Esc to process end", documentClosing));
    table.Print();
}

// ---- The in-process main dialog -----------------------------------------------------------

class DialogBench {
public:
    bool Open() {
        // Details view at the start, as a new user sees it.
        settings::Settings().listMode.value = 0;
        // The mode is set both in memory and in the store before the dialog is made, so that
        // either source gives the details view. Section 3 depends on it: its first timed button
        // has to be a real change of view.
        settings::WriteProgramInt(settings::kListMode.key, 0);
        dialog_ = std::make_unique<app::MainDialog>(flags_, std::u16string());
        // An opener that does nothing: a folder the dialog asks to open does not bring up a window
        // in the middle of a measurement.
        dialog_->SetFolderOpener([](std::u16string_view) {});
        if (!dialog_->Create(GetModuleHandleW(nullptr))) return false;
        // Lets the messages that follow the creation, such as the first paints and timers, run out
        // before anything is timed.
        PumpFor(300);
        return true;
    }
    // Destroys the dialog. The accessors below dereference the pointer without a test, so they may
    // be used only between a successful Open and this call.
    void Close() { dialog_.reset(); }

    app::MainDialog& Dialog() { return *dialog_; }
    HWND Window() const { return dialog_->Window(); }
    HWND Control(int id) const { return GetDlgItem(Window(), id); }
    // Sends rather than posts: the handler has run when this returns, though work it gave to a
    // worker may still be going on. The callers therefore pump messages until the result shows.
    void Command(int id) { SendMessageW(Window(), WM_COMMAND, static_cast<WPARAM>(id), 0); }

    // Empties the list before a drop or scan. Without it ListFilled could be true at once from the
    // previous run, and the time would be close to zero.
    void Reset() {
        Command(IDC_RESET);
        PumpFor(50);
    }

    // The list holds the rows of the last refresh and the status line counts them.
    bool ListFilled() {
        // The tables, the list view and the status line are updated at different moments, so all
        // three must agree. An empty list does not count as filled.
        const int rows = dialog_->Tables().RowCount();
        if (rows <= 0 || app_tests::ListRowCount(Control(IDC_IMAGE_LIST)) != rows) return false;
        // The space after the number ends it: with 12 rows the expected text ends in ":12 " and
        // does not match a line that says ":120 ".
        const std::u16string expected = std::u16string(i18n::GetText(i18n::kTextReady)) + u" // " +
                                        i18n::GetText(i18n::kTextItems) + u":" +
                                        platform::Utf8ToUtf16(std::to_string(rows)) + u" ";
        return app_tests::StatusBarText(Control(IDC_STATUS_BAR)).starts_with(expected);
    }

    // The cell size of the image list attached to the list view, 0 without one.
    int AttachedCellSize() {
        const auto images =
            reinterpret_cast<HIMAGELIST>(SendMessageW(Control(IDC_IMAGE_LIST), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        int width = 0;
        int height = 0;
        if (!images || !ImageList_GetIconSize(images, &width, &height)) return 0;
        // A cell that is not square gives -1, which equals no view's size, so the wait for a view
        // goes on.
        return width == height ? width : -1;
    }

    struct VisibleRows {
        int visible = 0;
        int waiting = 0;   // not painted yet, or being painted
        int pictures = 0;  // an image-list position
        int givenUp = 0;   // -2: the painter found no picture in the file
    };
    // The rows the list view shows. The list is scrolled to its top, so they are the first ones:
    // the walk stops a little after the last visible row.
    VisibleRows ReadVisibleRows() {
        VisibleRows state;
        imaging::ListViewThumbnails* thumbnails = dialog_->Thumbnails();
        catalogue::ItemTables& tables = dialog_->Tables();
        const int rows = tables.RowCount();
        int sinceVisible = 0;
        for (int row = 0; row < rows; ++row) {
            if (!thumbnails->IsRowVisible(row)) {
                // Two limits, since asking about each of many thousand rows at every poll would
                // slow the interface thread being timed. After a visible row the walk ends at the
                // 65th hidden one in succession; if none has been visible, it ends at the first
                // hidden row from index 2048 on. The first visible row after a gap starts the
                // count again.
                if ((state.visible > 0 && ++sinceVisible > 64) || (state.visible == 0 && row >= 2048)) break;
                continue;
            }
            sinceVisible = 0;
            ++state.visible;
            const int id = tables.GetItemImageId(row);
            // -2 is also "painting now": the row is done once its cache entry is marked painted.
            const std::optional<imaging::CacheEntry> entry =
                dialog_->ThumbnailWorker().Cache().Find(tables.GetItemKey(row));
            // A missing cache entry means that the painter has not come to this row yet, so it is
            // waiting like one with id -1. The order of the tests matters: an id counts as a
            // result only when the entry is marked painted.
            if (id == -1 || !entry || entry->state != imaging::PaintState::kPainted) {
                ++state.waiting;
            } else if (id >= 0) {
                ++state.pictures;
            } else {
                ++state.givenUp;
            }
        }
        return state;
    }

    exporter::RunFlags& Flags() { return flags_; }

private:
    // Declared before the dialog that is built with it. Members are destroyed in reverse order, so
    // the flags still exist while the dialog goes.
    exporter::RunFlags flags_;
    std::unique_ptr<app::MainDialog> dialog_;
};

// ---- 5. The program menu with its marks ----------------------------------------------------

void BenchProgramMenu(DialogBench& bench, int runs) {
    std::printf("## 5. Opening the program menu with its marks\n\n");
    std::printf(
        "WM_INITMENUPOPUP of the program menu sent to the dialog, which sets every mark: the settings (message "
        "list, gradient, dark theme), the Send-To shortcut (a file look-up), the context-menu entry (a registry "
        "read below HKEY_CURRENT_USER) and the allow list of the protected folders (a registry read below "
        "HKEY_LOCAL_MACHINE). %d rounds of 100 openings each; the figure is one opening.\n\n",
        runs);
    const HMENU popup = bench.Dialog().Menu().ProgramPopup();
    Samples times;
    for (int round = 0; round < runs; ++round) {
        // One opening is too short to time singly, so a round times 100 in a row and divides.
        // SendMessageW on the window's own thread returns after the handler has run, so no pumping
        // is needed in between.
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 100; ++i) {
            SendMessageW(bench.Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        }
        times.Add(MillisecondsSince(start) / 100.0);
    }
    Table table({"measure", "runs", "median (ms)", "min (ms)", "max (ms)"});
    std::vector<std::string> row = TimingRow("program menu opened, marks set", times);
    if (!times.Empty()) {
        // TimingRow prints one decimal, which would show 0.047 ms as 0.0. The three time cells are
        // written again with three decimals; the test keeps the "failed" text when there are no
        // samples.
        row[2] = Format("%.3f", times.Median());
        row[3] = Format("%.3f", times.Min());
        row[4] = Format("%.3f", times.Max());
    }
    table.Add(row);
    table.Print();
}

// ---- 2. Drops -----------------------------------------------------------------------------

void BenchDrops(DialogBench& bench, const Tree& tree, int runs) {
    std::printf("## 2. Drop on the main dialog (in this process) to the filled list\n\n");
    std::printf(
        "Tree: %s. Timed from WM_DROPFILES to the final row count and the status line \"%s // %s:N ...\"; "
        "the list is emptied (Reset) before each drop. The drop handler's 100 ms pause for the final status "
        "text is included.\n\n",
        Describe(tree).c_str(), Narrow(i18n::GetText(i18n::kTextReady)).c_str(),
        Narrow(i18n::GetText(i18n::kTextItems)).c_str());
    // The same documents dropped in two ways: as one folder, which has to be walked, and as a long
    // list of file paths. The difference between the rows is the cost of the walk against that of
    // the path list.
    struct Variant {
        std::string name;
        std::vector<std::u16string> paths;
    };
    const Variant variants[] = {
        {"the folder as one dropped path", {tree.folder}},
        {std::to_string(tree.documents.size()) + " dropped file paths", tree.documents},
    };
    Table table({"drop", "runs", "median (ms)", "min (ms)", "max (ms)", "rows", "documents/s", "items/s"});
    for (const Variant& variant : variants) {
        Samples times;
        std::size_t items = 0;
        for (int i = 0; i < runs; ++i) {
            Progress("drop of " + variant.name + ", run " + std::to_string(i + 1));
            // Done before the clock starts, so the emptying and its 50 ms of pumping are not part
            // of the figure.
            bench.Reset();
            const Clock::time_point start = Clock::now();
            app_tests::DropFiles(bench.Window(), variant.paths);
            if (!PumpUntilFine([&] { return bench.ListFilled(); })) {
                Problem("the list did not fill after the drop of " + variant.name);
                // A run that fails is left out of the times; the next run resets the list again
                // and starts afresh.
                continue;
            }
            times.Add(MillisecondsSince(start));
            // Read after the sample is taken. The count should be the same in each run, so the
            // table shows that of the last good one.
            items = bench.Dialog().Tables().ItemCount();
        }
        // Both rates use the median time. The document rate divides the tree's full document count
        // for either variant, as both drop the same files.
        table.Add(TimingRow(variant.name, times,
                            {std::to_string(items), Rate(static_cast<double>(tree.documents.size()), times),
                             Rate(static_cast<double>(items), times)}));
    }
    table.Print();
    bench.Reset();
}

// ---- 3. Thumbnails of the visible rows ----------------------------------------------------

struct View {
    int command;
    // The width and height of one cell in the image list that the view must attach;
    // BenchThumbnailSource takes the view as active once the attached list has this size.
    int cellSize;
    const char* name;
};
// The order is part of the measurement. Details comes last, so the next run again starts from the
// details view, and each button changes the view instead of pressing the one already in effect.
constexpr View kViews[] = {{IDC_VIEW_256, 256, "[256]"},
                           {IDC_VIEW_128, 128, "[128]"},
                           {IDC_VIEW_512, 512, "[512]"},
                           {IDC_VIEW_DETAILS, 16, "details (16)"}};

// Fills the list from the given paths, lets the first painting finish, then times every view in
// each run and adds one table row per view. If the list does not fill, no rows are added for this
// source.
void BenchThumbnailSource(DialogBench& bench, Table& table, const std::string& source,
                          const std::vector<std::u16string>& paths, int runs) {
    bench.Reset();
    app_tests::DropFiles(bench.Window(), paths);
    if (!PumpUntilFine([&] { return bench.ListFilled(); })) {
        Problem("the list did not fill for the thumbnails of " + source);
        return;
    }
    // The details view's own pictures first, so that the worker is idle when the timing starts.
    const auto done = [&] {
        const DialogBench::VisibleRows rows = bench.ReadVisibleRows();
        // Without the first test a list that shows no row yet would count as painted, since
        // nothing is waiting in it.
        return rows.visible > 0 && rows.waiting == 0;
    };
    // The result is not used: if the details pictures take more than 60 seconds, the timing starts
    // regardless.
    PumpUntilFine(done, 60);
    const int rows = bench.Dialog().Tables().RowCount();

    // Both arrays run parallel to kViews, one entry per view, gathered over all runs.
    Samples times[std::size(kViews)];
    DialogBench::VisibleRows last[std::size(kViews)];
    for (int run = 0; run < runs; ++run) {
        for (std::size_t v = 0; v < std::size(kViews); ++v) {
            const View& view = kViews[v];
            Progress(source + ": view " + view.name + ", run " + std::to_string(run + 1));
            const Clock::time_point start = Clock::now();
            bench.Command(view.command);
            // The view is in effect once its button is the disabled one and the worker attached an
            // image list of its cell size; then every visible row must have been painted or given up.
            const bool painted = PumpUntilFine([&] {
                // The cheap tests come first and keep pictures of the old view from counting:
                // straight after the command the rows may still look painted from the view before.
                if (IsWindowEnabled(bench.Control(view.command)) || bench.AttachedCellSize() != view.cellSize) {
                    return false;
                }
                return done();
            });
            if (!painted) {
                Problem("the visible rows of " + source + " were not painted in view " + view.name);
                continue;
            }
            // The sample is taken before the rows are read once more, so this second walk is not
            // in the figure.
            times[v].Add(MillisecondsSince(start));
            last[v] = bench.ReadVisibleRows();
        }
    }
    for (std::size_t v = 0; v < std::size(kViews); ++v) {
        table.Add(TimingRow(
            source + " (" + std::to_string(rows) + " rows), " + kViews[v].name, times[v],
            {std::to_string(last[v].visible), std::to_string(last[v].pictures), std::to_string(last[v].givenUp)}));
    }
}

void BenchThumbnails(DialogBench& bench, const Tree& tree, int runs) {
    std::printf("## 3. View button to painted thumbnails of every visible row\n\n");
    std::printf(
        "Timed from the button's command to every row the list view shows (IsRowVisible) having an image id "
        "other than -1; the views follow each other in the order below, starting in details view.\n");
    std::printf(
        "Sources: the generated tree %s, whose pictures are random bytes behind a PNG, JPEG or EMF "
        "signature (the painter tries each visible one and gives up)",
        Describe(tree).c_str());
    std::vector<std::u16string> corpusDocuments;
    if (const std::optional<fs::path> corpus = testing_files::CorpusRoot()) {
        for (const char* name : kCorpusPictureDocuments) {
            // Documents the corpus does not hold are skipped, so a partial corpus still gives
            // figures; if none is found, the second source is left out.
            if (fs::exists(*corpus / name)) corpusDocuments.push_back(testing_files::ToProgramPath(*corpus / name));
        }
        std::printf("; %zu corpus documents with real PNG and JPEG pictures from %s:", corpusDocuments.size(),
                    Narrow(testing_files::ToProgramPath(*corpus / "docs")).c_str());
        // Skips the five characters of "docs/", with which each name in the list must begin:
        // "docs/python-docx/having-images.docx" is printed as "python-docx/having-images.docx".
        for (const char* name : kCorpusPictureDocuments) std::printf(" %s", name + 5);
        std::printf(".\n\n");
    } else {
        std::printf("; no document corpus beside the project, so no real pictures.\n\n");
    }
    Table table(
        {"source and view", "runs", "median (ms)", "min (ms)", "max (ms)", "visible rows", "pictures", "given up"});
    BenchThumbnailSource(bench, table, "generated tree", {tree.folder}, runs);
    if (!corpusDocuments.empty()) BenchThumbnailSource(bench, table, "corpus documents", corpusDocuments, runs);
    table.Print();
    bench.Reset();
}

// ---- 4. Responsiveness while the workers run ----------------------------------------------

// Sends the window WM_NULL every 20 ms from a thread of its own and records the round trips.
class Pinger {
public:
    // The thread starts in the initialiser list, so pings go out from here on, until Stop. The
    // target window must outlive the object, and its thread must pump messages for the pings to be
    // answered.
    explicit Pinger(HWND target) : target_(target), thread_([this] { Run(); }) {}
    // Destroying a std::thread that is still joinable ends the process, so the thread is stopped
    // even when the owner did not do it, for example when an exception leaves the scope.
    ~Pinger() { Stop(); }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    // Valid once stopped.
    void Stop() {
        stop_.store(true);
        // After the first join the thread is no longer joinable, so a second call, such as the
        // destructor's after an explicit Stop, does nothing. The join also makes the plain members
        // written by the thread visible to the caller.
        if (thread_.joinable()) thread_.join();
    }
    const Samples& RoundTrips() const { return roundTrips_; }
    int Sent() const { return sent_; }

private:
    void Run() {
        Clock::time_point next = Clock::now();
        while (!stop_.load()) {
            const Clock::time_point start = Clock::now();
            DWORD_PTR answer = 0;
            // Counted before the send, so the difference between the sent and the answered column
            // is the number of messages that got no answer.
            ++sent_;
            // Returns zero on a time-out or an error. Such a ping adds no sample, so the worst
            // round trip in the table covers answered messages alone.
            if (SendMessageTimeoutW(target_, WM_NULL, 0, 0, SMTO_NORMAL, kPingGuardMilliseconds, &answer)) {
                roundTrips_.Add(MillisecondsSince(start));
            }
            // Counts on from the planned time, not from the answer: a ping planned for 0 ms and
            // answered after 3 ms is followed by one at 20 ms, not at 23 ms.
            next += kPingPeriod;
            // After a long wait the next message goes at once, not a burst of the missed ones.
            if (next < Clock::now()) next = Clock::now();
            std::this_thread::sleep_until(next);
        }
    }

    HWND target_;
    // Shared by both threads while they run, hence atomic. The samples and the count below are
    // plain, because the ping thread alone touches them until it has been joined.
    std::atomic<bool> stop_{false};
    Samples roundTrips_;
    int sent_ = 0;
    std::thread thread_;  // last: it runs once the members above exist
};

// The pings of one activity gathered over several runs, so that the percentile is taken over all
// round trips together and not averaged from the runs.
struct Pings {
    Samples roundTrips;
    int sent = 0;

    // Call it after the pinger's Stop; before that its thread may still be adding to the vector
    // copied here.
    void Take(const Pinger& pinger) {
        roundTrips.values.insert(roundTrips.values.end(), pinger.RoundTrips().values.begin(),
                                 pinger.RoundTrips().values.end());
        sent += pinger.Sent();
    }
    // Six cells in the order of the headings of the last table in section 4. The 95th percentile
    // shows the usual delay at its worst, while the maximum can come from a single long pause.
    std::vector<std::string> Row(const std::string& name) const {
        return {name,
                std::to_string(sent),
                std::to_string(roundTrips.Count()),
                Format("%.2f", roundTrips.Median()),
                Format("%.2f", roundTrips.Quantile(0.95)),
                Format("%.1f", roundTrips.Max())};
    }
};

// Measures four situations in turn: idle, a drop handled by the interface thread, the Import scan
// and the export. Each has its own pinger while it runs; the scan and the export also give
// durations. The scan may use a larger tree than the drop and the export.
void BenchResponsiveness(DialogBench& bench, const Tree& scanTree, const Tree& exportTree, int runs) {
    std::printf("## 4. The interface thread's answers while the workers run\n\n");
    std::printf(
        "A thread of this process sends the dialog WM_NULL every 20 ms with SendMessageTimeoutW while the "
        "interface thread only pumps messages (as the program's loop does).\n");
    std::printf(
        "Import scans %s; Export all writes the items of %s into a scratch folder (emptied after each run). "
        "Both times include the worker's 100 ms pause at its end.\n\n",
        Describe(scanTree).c_str(), Describe(exportTree).c_str());
    app::MainDialog& dialog = bench.Dialog();

    Pings idle;
    {
        // The baseline: what a round trip costs when nothing else runs. The other rows mean little
        // without it.
        Pinger pinger(bench.Window());
        PumpFor(2000);
        pinger.Stop();
        idle.Take(pinger);
    }

    // A drop for comparison: the interface thread itself walks and scans what was dropped.
    Pings dropPings;
    {
        bench.Reset();
        Pinger pinger(bench.Window());
        // A stretch of idle pumping before and after the drop belongs to the sample, so its median
        // mixes idle answers with those during the drop; the worst round trip is the figure that
        // shows how long the thread was held up.
        PumpFor(100);
        app_tests::DropFiles(bench.Window(), {exportTree.folder});
        if (!PumpUntilFine([&] { return bench.ListFilled(); })) Problem("the list did not fill after the drop");
        PumpFor(100);
        pinger.Stop();
        dropPings.Take(pinger);
    }

    // Import: the picker answers with the tree at once.
    dialog.SetFolderPicker([&](HWND, std::u16string_view) {
        // Takes the place of the folder dialog, so the command does not wait for a user and its
        // time contains just the scan.
        return app::MainDialog::PickedFolder{app::MainDialog::PickedFolder::Outcome::kChosen, scanTree.folder};
    });
    Samples scanTimes;
    Pings scanPings;
    std::size_t scanItems = 0;
    for (int i = 0; i < runs; ++i) {
        Progress("Import scan, run " + std::to_string(i + 1));
        // The reset comes before the pinger and the clock, so neither the round trips nor the
        // duration include it.
        bench.Reset();
        Pinger pinger(bench.Window());
        const Clock::time_point start = Clock::now();
        bench.Command(IDC_IMPORT);
        // Both conditions are needed: the rows can be complete while the worker is still
        // finishing, and the dialog can be idle before the list shows the result.
        const bool scanned = PumpUntilFine([&] { return !dialog.Busy() && bench.ListFilled(); });
        // Read before the pinger is stopped; the join can take up to a ping period, which would
        // otherwise be added to the time.
        const double milliseconds = MillisecondsSince(start);
        pinger.Stop();
        // Makes sure that the worker has ended before the next run resets the list or, after the
        // last run, the picker is replaced.
        dialog.WaitForFolderScan();
        if (!scanned) {
            Problem("the Import scan did not end with a filled list");
            continue;
        }
        scanTimes.Add(milliseconds);
        scanPings.Take(pinger);
        scanItems = dialog.Tables().ItemCount();
    }

    // Export all: into numbered folders below a scratch folder of its own.
    testing_files::ScratchFolder exports;
    // The program appends its numbered folder to this text, so the trailing backslash has to be
    // there. The scratch folder keeps the exported files away from the user's own.
    catalogue::SetTempImageFolder(testing_files::ToProgramPath(exports.Path()) + u"\\");
    bench.Reset();
    app_tests::DropFiles(bench.Window(), {exportTree.folder});
    Samples exportTimes;
    Pings exportPings;
    std::size_t exportedFiles = 0;
    std::uint64_t exportedBytes = 0;
    // Waited for once, before the loop: the export leaves the rows in place, so all runs export
    // the same list. If it does not fill, the loop does not run and the table shows a failed
    // measure.
    const bool filled = PumpUntilFine([&] { return bench.ListFilled(); });
    if (!filled) Problem("the list did not fill for the export");
    // The status line shows the export's last progress afterwards: the rows stay.
    for (int i = 0; i < runs && filled; ++i) {
        Progress("Export all, run " + std::to_string(i + 1));
        Pinger pinger(bench.Window());
        const Clock::time_point start = Clock::now();
        bench.Command(IDC_EXPORT_ALL);
        // The end is judged by the worker's state and not by ListFilled, because the status line
        // no longer holds the text ListFilled looks for.
        const bool exported = PumpUntilFine([&] { return !dialog.ExportRunning() && !dialog.Busy(); });
        const double milliseconds = MillisecondsSince(start);
        pinger.Stop();
        dialog.WaitForExportWorker();
        const fs::path target = exports.Path() / "001";
        // Counted after the clock has stopped and before the folder is removed. Removing it
        // matters for the next run, whose files are again looked for under "001", and keeps one
        // run's files out of the next one's count.
        const auto [files, bytes] = FilesBelow(target);
        std::error_code ignored;
        fs::remove_all(target, ignored);
        // An export that ends without writing a file would otherwise look like a very fast one.
        if (!exported || files == 0) {
            Problem("the export did not end or wrote nothing");
            continue;
        }
        exportTimes.Add(milliseconds);
        exportPings.Take(pinger);
        exportedFiles = files;
        exportedBytes = bytes;
    }
    bench.Reset();
    // Removes the picker set above, which holds a reference to this function's argument and should
    // not stay in the dialog after the return.
    dialog.SetFolderPicker(nullptr);

    Table durations({"worker", "runs", "median (ms)", "min (ms)", "max (ms)", "documents/s", "items/s", "MB/s"});
    // The scan writes nothing, so its MB/s cell is a dash.
    durations.Add(TimingRow("Import scan (" + std::to_string(scanItems) + " items), command to filled list", scanTimes,
                            {Rate(static_cast<double>(scanTree.documents.size()), scanTimes),
                             Rate(static_cast<double>(scanItems), scanTimes), "-"}));
    durations.Add(TimingRow("Export all (" + std::to_string(exportedFiles) + " files, " +
                                Format("%.1f MB", static_cast<double>(exportedBytes) / 1e6) + "), command to idle",
                            exportTimes,
                            {Rate(static_cast<double>(exportTree.documents.size()), exportTimes),
                             Rate(static_cast<double>(exportedFiles), exportTimes),
                             Rate(static_cast<double>(exportedBytes) / 1e6, exportTimes)}));
    durations.Print();

    Table pings({"while", "WM_NULL sent", "answered", "median round trip (ms)", "95th percentile (ms)", "worst (ms)"});
    pings.Add(idle.Row("idle (2 s, no worker)"));
    pings.Add(scanPings.Row("Import scan (" + std::to_string(scanTimes.Count()) + " runs)"));
    pings.Add(exportPings.Row("Export all (" + std::to_string(exportTimes.Count()) + " runs)"));
    // Takes the last part of the folder's path. Without a backslash find_last_of gives npos, and
    // npos + 1 wraps to 0, so the whole text is used.
    pings.Add(dropPings.Row("drop of " + Narrow(exportTree.folder.substr(exportTree.folder.find_last_of(u'\\') + 1)) +
                            " (scanned on the interface thread; 1 run)"));
    pings.Print();
}

// Names the platform in the report's title, since figures from Wine and from Windows are not
// comparable. Wine's ntdll exports wine_get_version; on Windows the look-up gives null.
std::string WineVersion() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using VersionFunction = const char*(__cdecl*)();
    const auto version =
        ntdll ? reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
              : nullptr;
    return version ? std::string("Wine ") + version() : std::string("Windows (not Wine)");
}

// ---- 6. The image list's menu, clipboard copy and drag ------------------------------------

// Selects exactly these rows, the first with the selection mark.
void SelectRows(HWND list, const std::vector<int>& rows) {
    LVITEMW none{};
    // The mask names the bits to change and the state is left zero, so both are cleared. The index
    // -1 addresses all items with one message instead of one per row.
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    for (const int row : rows) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    // The selection mark is separate from the selected state, and the context menu reads it too.
    // With no rows it is set to -1, which means no mark.
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, rows.empty() ? -1 : rows.front());
}

// Plays the source side of a drag without a mouse: it calls the data object's methods in the order
// a real drag would, and compares the time with the plain extraction of the same items.
void BenchDrop(DialogBench& bench, const Tree& tree, int runs) {
    std::printf("### Drop of 100 dragged images\n\n");
    std::printf(
        "Tree: %s. 100 rows spread over the list are dragged: the placeholders and the file list are made, the "
        "target's feedback accepts a copy, and the figure is the button's release (QueryContinueDrag without the "
        "button) to every file complete, which is when the target reads them. Beside it: the same 100 items "
        "extracted by the export's ExtractTo into the same names (the work the release does, without the drag "
        "object).\n\n",
        Describe(tree).c_str());
    bench.Reset();
    app_tests::DropFiles(bench.Window(), {tree.folder});
    if (!PumpUntilFine([&] { return bench.ListFilled(); })) {
        Problem("the list did not fill for the drag");
        return;
    }
    catalogue::ItemTables& tables = bench.Dialog().Tables();
    const int rows = tables.RowCount();
    std::vector<std::u16string> keys;
    std::uint64_t bytes = 0;
    for (int i = 0; i < 100 && i < rows; ++i) {
        // Spreads the picks evenly: with 250 rows the indexes are 0, 2, 5, 7 and so on up to 99 *
        // 250 / 100 = 247. They are all different as long as the list has at least 100 rows.
        const std::optional<catalogue::ImageItem> row = tables.GetRow(i * rows / 100);
        if (!row) continue;
        keys.push_back(row->rowKey);
        // The size the dropped files must reach together; each run is checked against it below.
        bytes += catalogue::SizeInBytes(*row);
    }
    transfer::ImageListTransfer& transfer = *bench.Dialog().Transfer();
    const std::u16string folder = transfer::DragFolder();
    // The folder must exist before the records are made in it.
    exporter::CreateFolderPath(folder);
    Samples release;
    Samples extraction;
    for (int run = 0; run < runs; ++run) {
        Progress("drop of 100 dragged images, run " + std::to_string(run + 1));
        // Made anew for each run, because both halves of the loop remove the files at the end.
        const std::vector<transfer::DragRecord> records = transfer::MakeDragRecords(keys, folder);
        {
            // The callback is how the drag object gets a file's contents written when the drop
            // happens. The object lives in a block of its own, so this reference is released
            // before the files are removed.
            const Microsoft::WRL::ComPtr<transfer::DragDataObject> object = transfer::DragDataObject::Create(
                [&](const transfer::DragRecord& record) { transfer.WriteDraggedFile(record); });
            if (!object || !transfer::BuildDropFiles(*object.Get(), records)) {
                Problem("the drag's file list could not be built");
                return;
            }
            // The object has to have seen a target that accepts a copy before the button is
            // released; this call stands for what the system does while the mouse is over such a
            // target.
            object->GiveFeedback(DROPEFFECT_COPY);
            const Clock::time_point start = Clock::now();
            // No Escape and no button in the key state means that the button was released, which a
            // drop source answers with DRAGDROP_S_DROP. The files are written inside this call, so
            // it is the whole of the timed work.
            const HRESULT result = object->QueryContinueDrag(FALSE, 0);
            const double elapsed = MillisecondsSince(start);
            std::uint64_t written = 0;
            for (const transfer::DragRecord& record : records) {
                std::error_code error;
                // Sizes are read after the clock has stopped. A file that is missing gives the
                // largest possible value, which wraps in the unsigned sum and makes the total
                // differ from the expected one.
                written += fs::file_size(fs::path(platform::ToWide(record.fullPath)), error);
            }
            if (result != DRAGDROP_S_DROP || written != bytes) {
                Problem("the dropped files are not complete");
            } else {
                release.Add(elapsed);
            }
        }
        // Cleared away so that the extraction starts without these files, as its own run would,
        // and does not find the ones the drop has just filled.
        for (const transfer::DragRecord& record : records) platform::RemoveFile(record.fullPath);
        const Clock::time_point start = Clock::now();
        for (const transfer::DragRecord& record : records) {
            exporter::ExtractTo(tables, bench.Dialog(), record.itemKey, record.fullPath);
        }
        extraction.Add(MillisecondsSince(start));
        // The second removal is outside the timing too and leaves the folder ready for the next
        // run's records.
        for (const transfer::DragRecord& record : records) platform::RemoveFile(record.fullPath);
    }
    Table table({"measure", "runs", "median (ms)", "min (ms)", "max (ms)", "images", "MB"});
    const std::string megabytes = Format("%.1f", static_cast<double>(bytes) / 1e6);
    table.Add(
        TimingRow("button released to 100 dropped files complete", release, {std::to_string(keys.size()), megabytes}));
    table.Add(TimingRow("the same 100 items by ExtractTo alone", extraction, {std::to_string(keys.size()), megabytes}));
    table.Print();
    bench.Reset();
}

// Copies one large entry as Base64 text through the real command and then times the command's main
// parts singly, so that a slow total can be traced to the part that causes it.
void BenchBase64Copy(DialogBench& bench, int runs) {
    std::printf("### Base64 copy of a 20 MB entry\n\n");
    std::printf(
        "One document with one 20 MB entry of random bytes (stored). The figure is the menu command's work: the "
        "extraction into the clipboard's temporary file, reading it, the encoding, the text onto the clipboard, "
        "the Info line and the removal. Beside it: the extraction alone, our encoder alone and the system's "
        "encoder (CryptBinaryToStringW) alone over the same bytes in memory, and the text put on the clipboard "
        "alone.\n\n");
    testing_files::ScratchFolder folder;
    // 20 * 1,048,576 = 20,971,520 bytes; the rates below divide by 1,000,000, so they count this
    // entry as about 21.0 MB.
    testing_files::Bytes entry(20u << 20);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : entry) {
        // A linear congruential generator modulo 2^32 with a fixed seed, so each start of the
        // benchmark gets the same bytes. The first step gives 87628868, whose top byte is 5.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    testing_files::ZipBuilder zip;
    zip.AddFile("word/media/big.png", entry);
    const std::u16string document = folder.Write(u"big.docx", zip.Finish());
    bench.Reset();
    app_tests::DropFiles(bench.Window(), {document});
    if (!PumpUntilFine([&] { return bench.ListFilled(); })) {
        Problem("the list did not fill for the Base64 copy");
        return;
    }
    // The copy command works on the list's selection, so the document's one row has to be selected
    // first.
    SelectRows(bench.Control(IDC_IMAGE_LIST), {0});
    transfer::ImageListTransfer& transfer = *bench.Dialog().Transfer();
    // Stays like this after the return; BenchImageListMenu, which runs next, assigns a fresh set
    // of system functions at its end.
    transfer.System().messageBox = nullptr;
    const std::optional<catalogue::ImageItem> row = bench.Dialog().Tables().GetRow(0);
    if (!row) {
        Problem("no row for the Base64 copy");
        return;
    }
    Samples copy;
    Samples extraction;
    Samples ours;
    Samples system;
    Samples clipboard;
    const std::u16string target = transfer::ClipboardTempFile();
    for (int run = 0; run < runs; ++run) {
        Progress("Base64 copy of 20 MB, run " + std::to_string(run + 1));
        Clock::time_point start = Clock::now();
        transfer.CopyItemToClipboard(true);
        copy.Add(MillisecondsSince(start));
        // The same item into the same temporary file as the command uses, so the two times can be
        // compared. The file is removed outside the timing, before the next part starts.
        start = Clock::now();
        exporter::ExtractTo(bench.Dialog().Tables(), bench.Dialog(), row->rowKey, target);
        extraction.Add(MillisecondsSince(start));
        platform::RemoveFile(target);
        start = Clock::now();
        const std::u16string text = transfer::EncodeBase64(entry);
        ours.Add(MillisecondsSince(start));
        start = Clock::now();
        DWORD length = 0;
        // Without NOCRLF the system's encoder would break the text into lines, which is more
        // output than our encoder makes, and the comparison would not be fair.
        const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
        // With no buffer the call gives the needed length, terminating null included. The asking
        // and the allocation are timed as well, as our encoder also has to allocate the string it
        // returns.
        CryptBinaryToStringW(entry.data(), static_cast<DWORD>(entry.size()), flags, nullptr, &length);
        std::wstring systemText(length, L'\0');
        CryptBinaryToStringW(entry.data(), static_cast<DWORD>(entry.size()), flags, systemText.data(), &length);
        system.Add(MillisecondsSince(start));
        // Base64 turns each started group of three bytes into four characters: (20971520 + 2) / 3
        // = 6990507 groups make 27962028 characters, the 28 M of the table.
        if (text.size() != (entry.size() + 2) / 3 * 4) Problem("the Base64 text has the wrong length");
        start = Clock::now();
        if (!transfer::CopyTextToClipboard(bench.Window(), text)) Problem("the text did not reach the clipboard");
        clipboard.Add(MillisecondsSince(start));
    }
    Table table({"measure", "runs", "median (ms)", "min (ms)", "max (ms)", "MB/s"});
    const double megabytes = static_cast<double>(entry.size()) / 1e6;
    table.Add(TimingRow("Base64 copy to the clipboard (the whole command)", copy, {Rate(megabytes, copy)}));
    table.Add(TimingRow("the extraction alone", extraction, {Rate(megabytes, extraction)}));
    table.Add(TimingRow("our encoder alone", ours, {Rate(megabytes, ours)}));
    table.Add(TimingRow("the system's encoder alone", system, {Rate(megabytes, system)}));
    table.Add(TimingRow("the 28 M characters onto the clipboard alone", clipboard, {Rate(megabytes, clipboard)}));
    table.Print();
    bench.Reset();
}

// Opens the context menu many times, first with one selected row and then with all of them, to
// show whether the cost of opening grows with the selection. The system functions of the transfer
// object are replaced meanwhile, so no menu appears and the real cursor does not matter.
void BenchImageListMenu(DialogBench& bench, const Tree& tree, int runs) {
    std::printf("### The image list's context menu over many rows\n\n");
    std::printf(
        "Tree: %s. WM_CONTEXTMENU sent to the dialog with the cursor inside the list: the selection mark and "
        "count read, the menu built and handed to the presenter, which returns at once instead of waiting for "
        "the user (the system's drawing of the menu is not included). %d rounds of 100 openings; the figure is "
        "one opening.\n\n",
        Describe(tree).c_str(), runs);
    bench.Reset();
    app_tests::DropFiles(bench.Window(), {tree.folder});
    if (!PumpUntilFine([&] { return bench.ListFilled(); })) {
        Problem("the list did not fill for the menu");
        return;
    }
    const HWND list = bench.Control(IDC_IMAGE_LIST);
    const int rows = app_tests::ListRowCount(list);
    transfer::TransferSystem& system = bench.Dialog().Transfer()->System();
    RECT rect{};
    GetWindowRect(list, &rect);
    // In screen coordinates, as GetWindowRect gives them and WM_CONTEXTMENU expects them. The
    // middle of the list is well inside it, whatever the window's size.
    const POINT inside{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // Captured by value, so this function does not depend on the local point.
    system.cursorPosition = [inside](POINT* at) {
        *at = inside;
        return true;
    };
    int shown = 0;
    // Counts the openings and returns 0, the value TrackPopupMenu gives with TPM_RETURNCMD when
    // the user picks nothing. It refers to a local counter, so it must be taken out again before
    // this function returns.
    system.trackMenu = [&](HMENU, POINT, HWND) {
        ++shown;
        return 0;
    };
    Table table({"selection", "runs", "median (ms)", "min (ms)", "max (ms)", "rows"});
    const struct {
        std::string name;
        bool all;
    } selections[] = {{"one row (the longest menu)", false}, {"every row", true}};
    for (const auto& selection : selections) {
        if (selection.all) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            // Index -1 selects all rows with one message; sending one per row would take long in a
            // large tree, even though it is not timed.
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
            // The mark is on the middle row in both cases, so the two measures differ in the
            // number of selected rows and not in the row the menu is for.
            SendMessageW(list, LVM_SETSELECTIONMARK, 0, rows / 2);
        } else {
            SelectRows(list, {rows / 2});
        }
        Samples times;
        for (int round = 0; round < runs; ++round) {
            // Counted afresh in each round, so that the test for 100 below covers this round
            // alone.
            shown = 0;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < 100; ++i) {
                SendMessageW(bench.Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list),
                             MAKELPARAM(inside.x, inside.y));
            }
            const double elapsed = MillisecondsSince(start) / 100.0;
            // Guards against a figure that is fast because the handler turned the click down and
            // built no menu; such a round is reported and left out.
            if (shown != 100) {
                Problem("the menu was not shown for every right click");
                continue;
            }
            times.Add(elapsed);
        }
        std::vector<std::string> row = TimingRow(selection.name, times, {std::to_string(rows)});
        if (!times.Empty()) {
            // Written again with three decimals, as in the program menu's table, because one
            // opening can take a small part of a millisecond.
            row[2] = Format("%.3f", times.Median());
            row[3] = Format("%.3f", times.Min());
            row[4] = Format("%.3f", times.Max());
        }
        table.Add(row);
    }
    table.Print();
    // Assigns the whole set of system functions, which drops the two lambdas above together with
    // their reference to the local counter. The return further up comes before they are installed.
    system = transfer::SystemTransfer();
    bench.Reset();
}

// The context menu comes last because it puts the transfer object's system functions back,
// including the message box that the Base64 copy has set to null.
void BenchTransfer(DialogBench& bench, const Tree& dragTree, const Tree& menuTree, int runs) {
    std::printf("## 6. The image list's drag, clipboard copy and context menu\n\n");
    BenchDrop(bench, dragTree, runs);
    BenchBase64Copy(bench, runs);
    BenchImageListMenu(bench, menuTree, runs);
}

// Returns 2 for wrong arguments or a tree without documents, 1 when a benchmark reported a problem
// or the dialog could not be made, and 0 otherwise. The trees are all read before the first
// benchmark, so a mistyped folder does not cost a long run.
int Run(int argc, wchar_t** argv) {
    int runs = 5;
    std::vector<Tree> trees;
    for (int i = 1; i < argc; ++i) {
        const std::u16string argument = platform::FromWide(argv[i]);
        // As the last argument, with no number after it, --runs is taken for a folder and ends
        // with the message about missing documents.
        if (argument == u"--runs" && i + 1 < argc) {
            // Text that is not a number gives 0 from atoi and so becomes one run; 500 becomes 100.
            runs = std::clamp(std::atoi(Narrow(platform::FromWide(argv[++i])).c_str()), 1, 100);
            continue;
        }
        std::optional<Tree> tree = ReadTree(argument);
        if (!tree) {
            std::fprintf(stderr, "kelvasto_app_bench: no documents below %s\n", Narrow(argument).c_str());
            return 2;
        }
        trees.push_back(std::move(*tree));
    }
    if (trees.empty()) {
        std::fprintf(stderr, "usage: kelvasto_app_bench.exe [--runs N] TREE...\n");
        return 2;
    }
    // Ordered by the number of documents, not by bytes or by the order on the command line.
    std::sort(trees.begin(), trees.end(),
              [](const Tree& a, const Tree& b) { return a.documents.size() < b.documents.size(); });
    // Refers into the vector, which must not change from here on.
    const Tree& small = trees.front();
    // The second smallest tree, not the largest: of three trees the last is read but not used.
    const Tree& scanTree = trees.size() > 1 ? trees[1] : trees.front();

    // Comes before the first window or program start, so that these run in the process state it
    // sets up.
    app_tests::PrepareProcess();
    std::printf("# Kelvasto program benchmark (%s)\n\n", WineVersion().c_str());
    std::printf("Runs per figure: %d (the thumbnails, the Import scan and the export: %d); times in milliseconds.\n\n",
                runs, std::max(runs - 2, 1));
    std::fflush(stdout);

    // Finished before this process makes its own main dialog, so the started copies do not share
    // the machine with it.
    BenchStart(small.documents.front(), runs);

    DialogBench bench;
    if (!bench.Open()) {
        Problem("cannot create the main dialog");
        return 1;
    }
    BenchDrops(bench, small, runs);
    // The slower measures get two runs fewer but at least one: 5 becomes 3, and 1 or 2 become 1.
    // The same expression is printed in the report's heading and must be kept in step.
    BenchThumbnails(bench, small, std::max(runs - 2, 1));
    // Section 5 follows section 4 here although its function stands earlier in the source; the
    // order of these calls is the order of the report.
    BenchResponsiveness(bench, scanTree, small, std::max(runs - 2, 1));
    BenchProgramMenu(bench, runs);
    BenchTransfer(bench, small, scanTree, runs);
    // Destroys the dialog here, before the result is returned, rather than with the local object.
    bench.Close();
    return failed ? 1 : 0;
}

}  // namespace

// Last stop for exceptions: each kind is reported on stderr and gives the exit code 1, the same as
// a reported problem, so a script needs to test just for a value other than zero.
int wmain(int argc, wchar_t** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvasto_app_bench: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "kelvasto_app_bench: unexpected exception\n");
    }
    return 1;
}
