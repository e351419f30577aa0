// Figures of the engine as a whole: the catalogue scan of a dropped folder tree and the export of
// every catalogued image, each beside a minimal minizip loop doing the same work and, where
// python3 is there, Python's zipfile.
//
//   engine_bench [TREE...]     trees also from KELVASTO_BENCH_TREES (folders separated by ':');
//                              the shared corpus's docs/ is added where it exists. Arguments of
//                              the form --benchmark_* (for the other bench programs) are ignored.
//
// Scan: TakeDroppedFiles of the root folder and RefreshList(false) on one thread, as a drop on the
// main dialog does; the median of three runs after a warm-up run. Heap held per catalogued item is
// the growth of glibc's in-use heap (mallinfo2) over the scan, with and without the row table.
// zlib's inflate and inflateInit2_ are wrapped (-Wl,--wrap) and counted: the scan must make no
// call. Export: ExportWorker of all rows into a folder under /dev/shm (or build/ without it),
// beside the floor (bench/floor_export.h), the minimal minizip loop and Python's zipfile, in
// interleaved rounds (KELVASTO_BENCH_ROUNDS, default 3; the order turns each round) and the median
// of each; bytes read are the process's rchar (/proc/self/io) over the export. Catalogue tool:
// kelvasto-catalog of the tree (output to /dev/null) beside a Python zipfile scan that prints the
// same rows (the parts that reference each entry from the relationship parts, read with xml.etree,
// and the first row of equal bytes), interleaved likewise.
#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_file_functions.h"
#include "bench/floor_export.h"
#include "catalogue/image_item.h"
#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "engine/engine.h"
#include "export/export_view.h"
#include "export/run_flags.h"
#include "i18n/language_pack.h"
#include "tools/tool_catalogue.h"
#include "usage/usage_worker.h"

namespace {

// Totals for the whole process, and nothing resets them. A measurement keeps the values from its
// start and subtracts them at the end (InflateSoFar, InflateSince). They are atomic because the
// export and the usage worker can inflate on threads other than the one that reads the totals.
std::atomic<std::uint64_t> inflateCalls{0};
std::atomic<std::uint64_t> inflateStreams{0};

}  // namespace

// The link wraps zlib's inflate entry points (-Wl,--wrap=inflate -Wl,--wrap=inflateInit2_), so
// every call minizip makes passes through here.
extern "C" {
// The linker's --wrap option resolves each __real_ name to zlib's own function, so these two are
// declared here but defined nowhere in the program. Without the matching link options both stay
// unresolved.
int __real_inflate(z_streamp stream, int flush);
int __real_inflateInit2_(z_streamp stream, int windowBits, const char* version, int streamSize);

int __wrap_inflate(z_streamp stream, int flush) {
    // Relaxed order is enough, since the counter guards no other data. It has to add up correctly
    // but says nothing about the order of other writes.
    inflateCalls.fetch_add(1, std::memory_order_relaxed);
    return __real_inflate(stream, flush);
}

// In zlib, inflateInit2 is a macro that calls inflateInit2_ with the version and the structure
// size added. The wrapper therefore has to take the underscored form with its two extra arguments
// and pass them on unchanged.
int __wrap_inflateInit2_(z_streamp stream, int windowBits, const char* version, int streamSize) {
    inflateStreams.fetch_add(1, std::memory_order_relaxed);
    return __real_inflateInit2_(stream, windowBits, version, streamSize);
}
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot bend a figure.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bytes in use on glibc's heap (arenas and mmapped blocks).
long long HeapInUse() {
    // uordblks covers the blocks handed out from the arenas and hblkhd those that malloc mapped on
    // their own. Large vectors usually land in the second group, so leaving it out would hide much
    // of a big table.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Bytes this process has read through read-like system calls (rchar of /proc/self/io).
std::uint64_t BytesReadSoFar() {
    // rchar also counts reads served from the page cache, so the figure shows how much was asked
    // for, not how much came from the disk. Reading this file adds a few bytes to the count
    // itself. Without /proc the answer is 0, and differences of two answers are 0 as well.
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    unsigned long long value = 0;
    char name[32];
    // Each line of the file is a name with its colon and then a number, and the loop stops at the
    // wanted one. The width 31 leaves room for the terminating zero in name.
    while (std::fscanf(io, "%31s %llu", name, &value) == 2) {
        if (std::string_view(name) == "rchar:") break;
    }
    std::fclose(io);
    return value;
}

// Either a running total or the difference of two totals: inflate calls, and streams opened with
// inflateInit2_. One entry opens one stream but may take several calls, so the two numbers differ
// for large entries.
struct InflateCount {
    std::uint64_t calls = 0;
    std::uint64_t streams = 0;
};

// The two loads are separate, so the pair is only consistent while no other thread inflates. The
// callers read it before work starts and after it has ended.
InflateCount InflateSoFar() { return {inflateCalls.load(), inflateStreams.load()}; }

// Example: with 10 calls and 2 streams at the start, and 25 and 5 now, the result is 15 calls and
// 3 streams.
InflateCount InflateSince(const InflateCount& start) {
    const InflateCount now = InflateSoFar();
    return {now.calls - start.calls, now.streams - start.streams};
}

// The image extensions of the program's built-in MIME table (catalogue/image_scan.cpp), for the
// minimal loops.
bool IsImageExtension(std::string_view name) {
    // Takes the text after the last dot of the whole entry name, folders included.
    // "ppt/media/a.PNG" gives "png" and matches, while "x.png/readme" gives "png/readme" and does
    // not. A name without a dot is no image.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    // Lowers only A to Z and leaves other bytes alone, so the result does not depend on the
    // locale.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The Python script has the same list in IMAGES. Both have to change together, or the
    // contenders handle different sets of entries and their times no longer compare.
    static constexpr std::string_view kExtensions[] = {"png", "jpeg", "jpg", "jpe", "jfif", "gif", "bmp", "dib", "tiff",
                                                       "tif", "emf",  "wmf", "ico", "svg",  "wdp", "jxr", "webp"};
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

// Lists the regular files at any depth, in the order the file system gives them. Symbolic links
// are left out, and linked folders are not entered, which is the iterator's default. A root that
// cannot be opened gives an empty list.
std::vector<fs::path> FilesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // A failed status query skips just that file, because the increment that follows sets the
        // error code anew. Only an error of the increment itself ends the walk, and the files
        // found until then are still returned.
        if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
    }
    return files;
}

// An export view that keeps quiet and counts the warnings.
class QuietExportView final : public exporter::SilentExportView {
public:
    // Runs on whichever thread reports the warning, hence the atomic counter. The count grows over
    // all exports of one engine, so OurExport takes the difference around each run.
    void AddWarning(std::u16string_view) override { ++warnings; }
    std::atomic<int> warnings{0};
};

// The program's engine for one run, without the end waits of a drop and an export.
struct Engine {
    // Replaces both sleep functions with ones that return at once. Otherwise the waits would be
    // part of the measured time and drown the work on small trees.
    Engine() {
        engine.Collection().SetSleep([](std::chrono::milliseconds) {});
        engine.Export().SetSleep([](int) {});
    }
    tools::StatusLineList list;
    tools::ConsoleIntakeView view;
    QuietExportView exportView;
    exporter::RunFlags flags;
    // Declared after flags, list, view and exportView because it is built with references to them.
    // Members are destroyed in reverse order, so the engine also goes before the objects it refers
    // to. Moving this line up breaks both.
    engine::Engine engine{flags, {list, view, exportView}};
    catalogue::ItemTables& tables = engine.Tables();
};

// The result of one scan, ours or the minimal one. MinizipScan leaves the two heap fields at 0.
// The sum in bytes is the uncompressed size of the images, which RunTree later uses to judge how
// much room an export needs.
struct ScanFigures {
    double seconds = 0;
    int files = 0;  // files met by the walk (the dropped folder itself not counted)
    int items = 0;
    std::uint64_t bytes = 0;
    long long heapTable = 0;  // heap growth of the scan (item table)
    long long heapRows = 0;   // ... and of RefreshList (row table) on top
    InflateCount inflate;
};

// One scan of the tree with the program's engine; the engine is kept in *kept when asked for.
ScanFigures OurScan(const fs::path& root, std::unique_ptr<Engine>* kept = nullptr) {
    ScanFigures figures;
    // Read before the engine is built, so heapTable also holds the engine's own fixed memory.
    // Divided by the items, that share is noticeable in a small tree and fades in a large one.
    const long long heapStart = HeapInUse();
    const InflateCount inflateStart = InflateSoFar();
    auto engine = std::make_unique<Engine>();
    const std::vector<std::u16string> drop = {root.u16string()};
    // The clock starts after the engine and the drop list exist, so building them is not part of
    // the scan time.
    const Clock::time_point start = Clock::now();
    engine->engine.Collection().TakeDroppedFiles(drop);
    const double scanned = SecondsSince(start);
    const long long heapScanned = HeapInUse();
    // The refresh has its own start time so that the heap query between the two steps is not
    // timed. The reported seconds are the sum of both parts.
    const Clock::time_point refresh = Clock::now();
    engine->tables.RefreshList(false);
    figures.seconds = scanned + SecondsSince(refresh);
    figures.heapTable = heapScanned - heapStart;
    figures.heapRows = HeapInUse() - heapScanned;
    figures.inflate = InflateSince(inflateStart);
    // A second walk of the folder just for the count, made after the times, the heap and the
    // inflate calls have been taken so that it disturbs none of them.
    figures.files = static_cast<int>(FilesBelow(root).size());
    figures.items = engine->tables.RowCount();
    for (int row = 0; row < figures.items; ++row) {
        // A row that yields no item adds nothing to the bytes but stays in the item count.
        if (const std::optional<catalogue::ImageItem> item = engine->tables.GetRow(row)) {
            figures.bytes += catalogue::SizeInBytes(*item);
        }
    }
    // Hands the scanned engine to the caller, and an engine already held there is destroyed at
    // this point, after the new scan. Without a target the engine dies when this function returns.
    if (kept) *kept = std::move(engine);
    return figures;
}

// The minimal scan: minizip over the program's buffered file functions, every entry's information,
// nothing decompressed.
ScanFigures MinizipScan(const fs::path& root) {
    ScanFigures figures;
    const InflateCount inflateStart = InflateSoFar();
    // FilesBelow runs inside the timed part here, since our own scan also has to find the files
    // below the dropped folder.
    const Clock::time_point start = Clock::now();
    char name[260];
    for (const fs::path& file : FilesBelow(root)) {
        // Counted before the file is opened, so files that are not ZIP archives count as files
        // too.
        ++figures.files;
        // A fresh set of functions for each file. It is declared before the handle and has to live
        // until unzClose, because minizip reads and closes the file through it.
        archive::ZipFileFunctions functions;
        const std::u16string path = file.u16string();
        // minizip does not look at the path but passes the pointer on to the open function. That
        // is why a UTF-16 string can be given here, and only together with these file functions.
        unzFile zip = unzOpen2_64(path.c_str(), functions.Definition());
        if (zip == nullptr) continue;
        unz_file_info64 info{};
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            // The null pointers with length 0 tell minizip not to copy the extra field and the
            // comment, so just the fixed fields and the name are fetched.
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
            if (!IsImageExtension(name)) continue;
            ++figures.items;
            figures.bytes += info.uncompressed_size;
        }
        unzClose(zip);
    }
    figures.seconds = SecondsSince(start);
    figures.inflate = InflateSince(inflateStart);
    return figures;
}

// The result of one export by any of the C++ contenders. Only OurExport counts warnings, and
// FloorExport leaves the inflate counts at 0 as well. A default object has ran set to false and
// all its numbers at 0.
struct ExportFigures {
    double seconds = 0;
    int files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytesRead = 0;  // rchar growth over the export
    int warnings = 0;
    InflateCount inflate;
    bool ran = false;
};

// Adds up the files directly inside the folder and does not look into subfolders. A folder that
// does not exist gives 0 files and 0 bytes. The exports call it after their clock has stopped.
std::uint64_t FolderBytes(const fs::path& folder, int* files) {
    std::uint64_t bytes = 0;
    *files = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        ++*files;
        bytes += it->file_size(error);
    }
    return bytes;
}

// Exports the whole catalogue of an engine that has already been scanned. The same engine serves
// every round, so the export's time does not include a scan. Only the target folder is set in the
// request, and the rest keeps its defaults.
ExportFigures OurExport(Engine& engine, const fs::path& target) {
    ExportFigures figures;
    engine::ExportRequest request;
    request.targetFolder = target.u16string();
    // The starting values are read before the clock starts, and at the end the clock is read
    // first. The queries therefore stay outside the measured seconds.
    const int warningsBefore = engine.exportView.warnings.load();
    const InflateCount inflateStart = InflateSoFar();
    const std::uint64_t readStart = BytesReadSoFar();
    const Clock::time_point start = Clock::now();
    // If the engine does not start the export, the figures go back with ran still false and every
    // number 0.
    if (engine.engine.StartExport(std::move(request)) != engine::ExportStart::kStarted) return figures;
    // The export runs on after StartExport returns. Without this wait the time would cover only
    // the start, and the folder would be counted while files are still being written.
    engine.engine.WaitForExport();
    figures.seconds = SecondsSince(start);
    figures.bytesRead = BytesReadSoFar() - readStart;
    figures.inflate = InflateSince(inflateStart);
    figures.warnings = engine.exportView.warnings.load() - warningsBefore;
    figures.bytes = FolderBytes(target, &figures.files);
    figures.ran = true;
    return figures;
}

// The minimal export: each image entry read with unzOpenCurrentFile/unzReadCurrentFile into a
// buffer and written to a new file with stdio under a counter name.
ExportFigures MinizipExport(const fs::path& root, const fs::path& target) {
    ExportFigures figures;
    // Created before the clock starts, because fopen below does not create folders.
    fs::create_directories(target);
    const InflateCount inflateStart = InflateSoFar();
    const std::uint64_t readStart = BytesReadSoFar();
    const Clock::time_point start = Clock::now();
    char name[260];
    // One buffer for all entries. Its memory grows to the largest entry met and is then reused, so
    // most entries need no new allocation.
    std::vector<char> buffer;
    int counter = 0;
    for (const fs::path& file : FilesBelow(root)) {
        archive::ZipFileFunctions functions;
        const std::u16string path = file.u16string();
        unzFile zip = unzOpen2_64(path.c_str(), functions.Definition());
        if (zip == nullptr) continue;
        unz_file_info64 info{};
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
            // Entries above 1 GiB (1073741824 bytes) are left out, because the whole entry is held
            // in the buffer.
            if (!IsImageExtension(name) || info.uncompressed_size > (1u << 30)) continue;
            if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
            buffer.resize(info.uncompressed_size);
            std::size_t got = 0;
            // unzReadCurrentFile may deliver less than asked, so the loop continues at the offset
            // reached. 0 means the end and a negative value an error, and both stop it. Only the
            // bytes received are written. An entry of size 0 skips the loop and still gives an
            // empty file.
            while (got < buffer.size()) {
                const int n = unzReadCurrentFile(zip, buffer.data() + got, static_cast<unsigned>(buffer.size() - got));
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            unzCloseCurrentFile(zip);
            const std::string_view entry(name);
            // The running number keeps equal entry names of different documents apart:
            // "ppt/media/image1.PNG" as the seventh image becomes "7.PNG". The search for the dot
            // cannot fail, because IsImageExtension has already accepted the name.
            const fs::path out = target / (std::to_string(++counter) + std::string(entry.substr(entry.rfind('.'))));
            if (std::FILE* stream = std::fopen(out.c_str(), "wb")) {
                std::fwrite(buffer.data(), 1, got, stream);
                std::fclose(stream);
            }
        }
        unzClose(zip);
    }
    figures.seconds = SecondsSince(start);
    figures.bytesRead = BytesReadSoFar() - readStart;
    figures.inflate = InflateSince(inflateStart);
    figures.bytes = FolderBytes(target, &figures.files);
    figures.ran = true;
    return figures;
}

// The floor (bench/floor_export.h).
ExportFigures FloorExport(const fs::path& root, const fs::path& target) {
    // The seconds are those the floor measured itself, while the bytes read are taken around the
    // whole call. Anything the floor does outside its own clock shows up in the second figure but
    // not in the first.
    ExportFigures figures;
    const std::uint64_t readStart = BytesReadSoFar();
    const bench::FloorFigures floor = bench::FloorExport(root, target);
    figures.bytesRead = BytesReadSoFar() - readStart;
    figures.seconds = floor.seconds;
    figures.bytes = FolderBytes(target, &figures.files);
    figures.ran = true;
    return figures;
}

// --- Python's zipfile, as a subprocess timed from outside ---

constexpr char kPythonScript[] = R"(import collections, os, re, sys, urllib.parse, zipfile
import xml.etree.ElementTree as ElementTree
IMAGES = {"png", "jpeg", "jpg", "jpe", "jfif", "gif", "bmp", "dib", "tiff", "tif", "emf", "wmf", "ico",
          "svg", "wdp", "jxr", "webp"}
BASE = "http://package.invalid/"
def rchar():
    with open("/proc/self/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0
def source_of(name):
    folder, _, file = name.rpartition("/")
    if not file.lower().endswith(".rels") or folder.rpartition("/")[2].lower() != "_rels":
        return None
    part, parent = file[:-5], folder.rpartition("/")[0]
    if not part:
        return "/" if parent == "" else None
    return (parent + "/" if parent else "") + part
def usage(archive):
    # Part name -> the parts whose relationship parts reference it, as kelvasto-catalog prints them.
    references = collections.defaultdict(set)
    for info in archive.infolist():
        source = source_of(info.filename)
        if source is None:
            continue
        root = ElementTree.fromstring(archive.read(info))
        for element in root.iter():
            if element.tag.rsplit("}", 1)[-1] != "Relationship" or element.get("TargetMode") == "External":
                continue
            base = BASE if source == "/" else BASE + source
            joined = urllib.parse.urlsplit(urllib.parse.urljoin(base, element.get("Target", "")))
            path = urllib.parse.unquote(joined.path).lstrip("/")
            if path:
                references[path.lower()].add(source)
    return references
root = sys.argv[1]
mode = sys.argv[2] if len(sys.argv) > 2 else "scan"
target = sys.argv[3] if len(sys.argv) > 3 else None
files = items = written = 0
rows = []
start = rchar()
for folder, subfolders, names in os.walk(root):
    for name in names:
        files += 1
        path = os.path.join(folder, name)
        try:
            with zipfile.ZipFile(path) as archive:
                used = usage(archive) if mode == "catalog" else None
                for index, info in enumerate(archive.infolist()):
                    if "." not in info.filename:
                        continue
                    ext = info.filename.rsplit(".", 1)[1].lower()
                    if ext not in IMAGES:
                        continue
                    items += 1
                    if mode == "export":
                        data = archive.read(info)
                        with open(os.path.join(target, "%d.%s" % (items, ext)), "wb") as out:
                            out.write(data)
                        written += len(data)
                    elif mode == "catalog":
                        key = (path + "\\" + info.filename).lower()
                        rows.append([key, path, info.filename, info.file_size, index, info.CRC,
                                     ";".join(sorted(used.get(info.filename.lower(), ())))])
        except Exception:
            pass
if mode == "catalog":
    rows.sort()
    # Rows with the same CRC-32 and size, confirmed by their bytes: the first row of each group.
    candidates = collections.defaultdict(list)
    for row, r in enumerate(rows):
        candidates[(r[5], r[3])].append(row)
    same = [""] * len(rows)
    for members in candidates.values():
        if len(members) < 2:
            continue
        groups = collections.defaultdict(list)
        for row in members:
            with zipfile.ZipFile(rows[row][1]) as archive:
                groups[archive.read(archive.infolist()[rows[row][4]])].append(row)
        for group in groups.values():
            if len(group) > 1:
                for row in group:
                    same[row] = str(group[0])
    out = sys.stdout
    for row, (key, path, entry, size, index, crc, used) in enumerate(rows):
        out.write("%d\t%s\t%s\t%d\t%d\t%s\tttt %d.%s\t%s\t%s\n" % (row, path, entry, size, index, key, row,
                                                              key.rsplit(".", 1)[1], used, same[row]))
    sys.stderr.write("%d %d %d %d\n" % (files, items, written, rchar() - start))
else:
    print(files, items, written, rchar() - start)
)";

// Wraps text in single quotes for the shell that popen and system start, so spaces, dollar signs
// and the like reach the program unchanged. A single quote cannot stand inside such quotes, so it
// closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// What one run of the script reported, with the time measured from outside. The bytes field counts
// written data, so it stays 0 for a scan and for the catalogue. When ran is false the fields may
// be only partly filled.
struct PythonFigures {
    bool ran = false;
    double seconds = 0;
    long long files = 0;
    long long items = 0;
    long long bytes = 0;
    long long bytesRead = 0;
};

// Runs a command and reads the four numbers the script prints.
PythonFigures RunPython(const std::string& command) {
    PythonFigures figures;
    const Clock::time_point start = Clock::now();
    // popen goes through the shell, so the time includes the start of the shell and of the
    // interpreter. Python::StartSeconds gives an estimate of that share.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return figures;
    const int read =
        std::fscanf(pipe, "%lld %lld %lld %lld", &figures.files, &figures.items, &figures.bytes, &figures.bytesRead);
    // pclose waits for the process to end. Reading the clock only afterwards counts the
    // interpreter's exit as well.
    const int status = ::pclose(pipe);
    figures.seconds = SecondsSince(start);
    // Both conditions matter: a script that breaks off may print nothing, and one that has printed
    // its numbers may still end with an error.
    figures.ran = read == 4 && status == 0;
    return figures;
}

// Owns the path of the script written into the work folder and knows whether Python can be used.
// Callers have to ask Available first, since the run methods do not check it. The work folder has
// to stay until the last run.
class Python {
public:
    explicit Python(const fs::path& work) : script_(work / "zipfile_bench.py") {
        // Tries the interpreter before anything is written. On failure available_ stays false, and
        // RunTree then leaves out all Python runs.
        if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return;
        std::FILE* out = std::fopen(script_.c_str(), "w");
        if (out == nullptr) return;
        std::fputs(kPythonScript, out);
        // The text may sit in the stream's buffer until the close, so a full disk can show up only
        // here. An incomplete script must not count as available.
        available_ = std::fclose(out) == 0;
        if (!available_) return;
        // The interpreter's start with zipfile imported, part of every figure below.
        const Clock::time_point start = Clock::now();
        // Serves as a check and a measurement at once: the import has to work, and its time is
        // later subtracted for the ratio* columns.
        available_ = std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0;
        startSeconds_ = SecondsSince(start);
    }
    bool Available() const { return available_; }
    double StartSeconds() const { return startSeconds_; }

    PythonFigures Scan(const fs::path& root) const {
        return RunPython("python3 " + Quoted(script_.string()) + " " + Quoted(root.string()));
    }
    PythonFigures Export(const fs::path& root, const fs::path& target) const {
        // The script only opens files inside the target and does not create it. It also swallows
        // exceptions per archive, so a missing folder would give a fast run with nothing written
        // instead of an error.
        fs::create_directories(target);
        return RunPython("python3 " + Quoted(script_.string()) + " " + Quoted(root.string()) + " export " +
                         Quoted(target.string()));
    }
    // The rows of kelvasto-catalog, printed to /dev/null; the figures come on standard error.
    PythonFigures Catalog(const fs::path& root) const {
        // The order of the redirections matters. First standard error is pointed at the pipe, then
        // standard output at /dev/null. The other way round both would end in /dev/null and
        // RunPython would read no numbers.
        return RunPython("python3 " + Quoted(script_.string()) + " " + Quoted(root.string()) +
                         " catalog 2>&1 >/dev/null");
    }

private:
    fs::path script_;
    bool available_ = false;
    double startSeconds_ = 0;
};

// --- output ---

double Rate(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0; }
// A divisor of 0 gives 0, so a contender that did not run prints 0.00 in the tables instead of inf
// or nan.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }
double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Where each picture is used, read after a scan as the usage worker reads it (here on this thread):
// the time until every row's usage is known, the heap the usage pool adds, the inflate calls of the
// relationship parts, and the distinct pictures by CRC-32 and size.
struct UsageFigures {
    double seconds = 0;        // one thread (ReadEveryUsage)
    double workerSeconds = 0;  // the usage worker with its threads, Start until idle
    long long heap = 0;
    int rows = 0;
    int distinct = 0;
    InflateCount inflate;
};

// Measures the usage pass twice on separate catalogues, first on this thread and then with the
// worker. The heap, inflate, row and distinct figures come from the first pass, and the second
// adds only its time.
UsageFigures UsageOfScan(const fs::path& root) {
    std::unique_ptr<Engine> engine;
    OurScan(root, &engine);
    UsageFigures figures;
    // Taken after the scan, so the growth shows what the usage adds and not the item and row
    // tables.
    const long long heapStart = HeapInUse();
    const InflateCount inflateStart = InflateSoFar();
    const Clock::time_point start = Clock::now();
    usage::ReadEveryUsage(engine->tables);
    figures.seconds = SecondsSince(start);
    figures.heap = HeapInUse() - heapStart;
    figures.inflate = InflateSince(inflateStart);
    figures.rows = engine->tables.RowCount();
    figures.distinct = engine->tables.DistinctCount();

    // The same over a fresh scan with the usage worker, as the program runs it.
    OurScan(root, &engine);
    // The worker gets a newly scanned catalogue, because the earlier one already holds the usage
    // read above. Scanning it again lies outside this clock.
    const Clock::time_point workerStart = Clock::now();
    engine->engine.Usage().Start();
    while (!engine->engine.Usage().Idle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Idle is polled every 200 microseconds, so this time can be late by about one sleep.
    figures.workerSeconds = SecondsSince(workerStart);
    return figures;
}

// Everything measured for one tree, kept until all trees are done so that PrintResults can set
// them side by side. Contenders that did not run keep their default values, and the tables show
// those as a dash or as 0.
struct TreeResult {
    std::string label;
    ScanFigures scan;
    ScanFigures minizip;
    PythonFigures python;
    int rounds = 0;
    ExportFigures ourExport;
    ExportFigures floorExport;
    ExportFigures minizipExport;
    PythonFigures pythonExport;
    double catalogSeconds = 0;  // kelvasto-catalog, median
    UsageFigures usage;
    bool catalogRan = false;
    PythonFigures pythonCatalog;
};

// Returns the whole record of the median run, so all numbers of a table row come from one and the
// same run. Only the seconds decide: for UsageFigures the worker time is the one of the run whose
// single-thread time is the median. An empty list gives a default record.
template <typename Figures>
Figures MedianBySeconds(std::vector<Figures> runs) {
    if (runs.empty()) return Figures();
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    // With 3 runs this is index 1, the middle one. With 4 runs it is index 2, the slower of the
    // two middle ones, and no average is taken.
    return runs[runs.size() / 2];
}

int BenchRounds() {
    const char* text = std::getenv("KELVASTO_BENCH_ROUNDS");
    // atoi gives 0 for text that does not begin with a number, so "abc", "0" and "-2" all fall
    // back to 3, while "5x" counts as 5.
    const int rounds = text != nullptr ? std::atoi(text) : 3;
    return rounds > 0 ? rounds : 3;
}

// kelvasto-catalog beside this program, or empty.
fs::path CatalogTool() {
    std::error_code error;
    // The link points at the running program, so the tool is found whatever the current folder is.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path tool = self.parent_path() / "kelvasto-catalog";
    return !error && fs::exists(tool, error) ? tool : fs::path();
}

// One run of kelvasto-catalog over the tree, its rows to /dev/null: seconds, or a negative number
// when it failed.
double RunCatalogTool(const fs::path& tool, const fs::path& root) {
    // The time includes the start of the shell and of the tool. The Python catalogue run beside it
    // includes its start in the same way.
    const std::string command = Quoted(tool.string()) + " " + Quoted(root.string()) + " >/dev/null";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = SecondsSince(start);
    return status == 0 ? seconds : -1;
}

// Needs at least one run, since an empty list has no element to return. RunTree passes three.
ScanFigures Median(std::vector<ScanFigures> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const ScanFigures& a, const ScanFigures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// Where the exports go: /dev/shm when it is there and has room for one export of the tree (each
// export is removed before the next), else the build folder.
fs::path ExportBase(std::uint64_t bytes) {
    // Asks for a quarter more than the given size plus 256 MiB. For 400000000 bytes that is
    // 400000000 + 100000000 + 268435456 = 768435456 bytes free. If the query fails or the room is
    // too small, the build folder is used. The process id in the name keeps two runs apart.
    struct statvfs info {};
    if (::statvfs("/dev/shm", &info) == 0 &&
        static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize > bytes + bytes / 4 + (256u << 20)) {
        return fs::path("/dev/shm") / ("kelvasto-engine-bench-" + std::to_string(::getpid()));
    }
    return fs::path(KELVASTO_SOURCE_DIR) / "build" / ("engine-bench-export-" + std::to_string(::getpid()));
}

// Measures one tree in three steps: the scans, the usage and then the interleaved exports. The
// order matters, because the size found by the scan decides where the exports go, and the scans
// warm the file system caches for what follows.
TreeResult RunTree(const std::string& label, const fs::path& root, const Python& python) {
    TreeResult result;
    result.label = label;
    std::unique_ptr<Engine> engine;
    OurScan(root);  // warm-up: file system caches, MIME cache, temp-name counter
    std::vector<ScanFigures> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(OurScan(root));
    result.scan = Median(runs);
    // An unmeasured run first, as for our own scan, so that both start from warm caches.
    MinizipScan(root);
    runs.clear();
    for (int i = 0; i < 3; ++i) runs.push_back(MinizipScan(root));
    result.minizip = Median(runs);
    // Measured once and not as a median, so this figure carries more noise than the two beside it.
    if (python.Available()) result.python = python.Scan(root);

    {
        std::vector<UsageFigures> usageRuns;
        for (int i = 0; i < 3; ++i) usageRuns.push_back(UsageOfScan(root));
        result.usage = MedianBySeconds(usageRuns);
    }

    const fs::path base = ExportBase(result.scan.bytes);
    std::error_code error;
    // Clears anything left by an earlier process that had the same id. A missing folder is no
    // error for remove_all.
    fs::remove_all(base, error);
    // One more scan whose engine is kept. All rounds export from this catalogue, so no round pays
    // for a scan.
    OurScan(root, &engine);
    // Interleaved rounds: every contender once per round, the order turned by one each round, so
    // that the noise of a shared machine falls on all of them alike.
    std::vector<ExportFigures> ours, floor, minizip;
    std::vector<PythonFigures> pythonRuns;
    std::vector<double> catalogRuns;
    std::vector<PythonFigures> pythonCatalogRuns;
    const fs::path tool = CatalogTool();
    result.rounds = BenchRounds();
    constexpr int kContenders = 6;
    for (int round = 0; round < result.rounds; ++round) {
        for (int k = 0; k < kContenders; ++k) {
            // Round 0 runs the cases 0 1 2 3 4 5, round 1 runs 1 2 3 4 5 0, and so on. Each
            // contender runs once in every round, and after 6 rounds each has been first once. A
            // new contender needs its own case and a higher kContenders.
            switch ((round + k) % kContenders) {
                case 0:
                    ours.push_back(OurExport(*engine, base / "ours"));
                    // Removed right after each export, outside its clock. ExportBase has only made
                    // sure of room for one copy of the images.
                    fs::remove_all(base / "ours", error);
                    break;
                case 1:
                    floor.push_back(FloorExport(root, base / "floor"));
                    fs::remove_all(base / "floor", error);
                    break;
                case 2:
                    minizip.push_back(MinizipExport(root, base / "minizip"));
                    fs::remove_all(base / "minizip", error);
                    break;
                case 3:
                    if (python.Available()) pythonRuns.push_back(python.Export(root, base / "python"));
                    fs::remove_all(base / "python", error);
                    break;
                case 4:
                    if (!tool.empty()) {
                        const double seconds = RunCatalogTool(tool, root);
                        // Failed runs are dropped, so their negative value cannot become the
                        // median. If all fail, catalogRan stays false and the table shows a dash.
                        if (seconds >= 0) catalogRuns.push_back(seconds);
                    }
                    break;
                case 5:
                    if (python.Available()) pythonCatalogRuns.push_back(python.Catalog(root));
                    break;
            }
        }
    }
    engine.reset();
    result.ourExport = MedianBySeconds(ours);
    result.floorExport = MedianBySeconds(floor);
    result.minizipExport = MedianBySeconds(minizip);
    result.pythonExport = MedianBySeconds(pythonRuns);
    result.pythonCatalog = MedianBySeconds(pythonCatalogRuns);
    if (!catalogRuns.empty()) {
        std::sort(catalogRuns.begin(), catalogRuns.end());
        result.catalogSeconds = catalogRuns[catalogRuns.size() / 2];
        result.catalogRan = true;
    }
    fs::remove_all(base, error);
    std::printf("  %s: measured; exports went to %s (removed)\n", label.c_str(), base.c_str());
    std::fflush(stdout);
    return result;
}

// Prints all tables from the collected results and measures nothing itself. The ratios point in
// two directions: against minizip and the floor our time is on top, so smaller is better, while
// against Python its time is on top, so larger is better.
void PrintResults(const std::vector<TreeResult>& results, const Python& python) {
    std::printf("\nScan (TakeDroppedFiles + RefreshList, one thread, median of 3):\n");
    std::printf("%-12s %7s %8s | %8s %9s %10s %8s | %9s %6s | %9s %6s %6s\n", "tree", "files", "items", "ours s",
                "docs/s", "items/s", "inflate", "minizip s", "ratio", "python s", "ratio", "ratio*");
    for (const TreeResult& r : results) {
        std::printf("%-12s %7d %8d | %8.3f %9.0f %10.0f %8llu | %9.3f %6.2f |", r.label.c_str(), r.scan.files,
                    r.scan.items, r.scan.seconds, Rate(r.scan.files, r.scan.seconds),
                    Rate(r.scan.items, r.scan.seconds),
                    static_cast<unsigned long long>(r.scan.inflate.calls + r.scan.inflate.streams), r.minizip.seconds,
                    Ratio(r.scan.seconds, r.minizip.seconds));
        if (r.python.ran) {
            // The last column takes off the interpreter's start. With 1.25 s for Python, 0.05 s of
            // start and 0.30 s for us, the columns show 1.25 / 0.30 = 4.17 and 1.20 / 0.30 = 4.00.
            std::printf(" %9.3f %6.2f %6.2f\n", r.python.seconds, Ratio(r.python.seconds, r.scan.seconds),
                        Ratio(r.python.seconds - python.StartSeconds(), r.scan.seconds));
        } else {
            std::printf(" %9s %6s %6s\n", "-", "-", "-");
        }
    }
    std::printf(
        "  ratio: ours / minimal minizip and python / ours (ratio*: without the interpreter's start); "
        "inflate: inflate + inflateInit2_ calls during our scan (must be 0)\n");
    // The item counts are printed so that the reader can see whether the contenders found the same
    // images. If they differ, the times do not describe the same work.
    std::printf("  minimal minizip found:");
    for (const TreeResult& r : results) std::printf(" %s %d items;", r.label.c_str(), r.minizip.items);
    std::printf("\n  python zipfile found:");
    for (const TreeResult& r : results) std::printf(" %s %lld items;", r.label.c_str(), r.python.items);
    if (python.Available())
        std::printf("\n  python figures include the interpreter start, %.3f s", python.StartSeconds());
    std::printf("\n");

    std::printf("\nGrowth of the scan cost (generated trees, against the smallest):\n");
    std::printf("%-12s %7s %12s %12s %12s %12s\n", "tree", "files", "us/file", "us/item", "files x", "time x");
    const TreeResult* first = nullptr;
    for (const TreeResult& r : results) {
        // The corpus is left out by its label, and so is any tree whose folder name begins with
        // "corpus". The first remaining tree becomes the base line, so the heading holds when the
        // smallest tree is given first.
        if (r.label.rfind("corpus", 0) == 0 || r.scan.files <= 0) continue;
        if (first == nullptr) first = &r;
        // Example: from 1000 files in 0.10 s to 10000 files in 1.20 s gives "files x" 10 and "time
        // x" 12, at 120 us/file. When both factors are about equal, the cost grows in line with
        // the number of files.
        std::printf("%-12s %7d %12.2f %12.2f %12.2f %12.2f\n", r.label.c_str(), r.scan.files,
                    1e6 * r.scan.seconds / r.scan.files, r.scan.items ? 1e6 * r.scan.seconds / r.scan.items : 0.0,
                    Ratio(r.scan.files, first->scan.files), Ratio(r.scan.seconds, first->scan.seconds));
    }

    std::printf("\nHeap held per catalogued item (mallinfo2 growth / items):\n");
    std::printf("%-12s %8s %14s %14s %14s\n", "tree", "items", "item table", "+ row table", "total B/item");
    for (const TreeResult& r : results) {
        // A tree without items divides by 1, so the row then shows the plain heap growth.
        const double items = r.scan.items > 0 ? r.scan.items : 1;
        std::printf("%-12s %8d %14.0f %14.0f %14.0f\n", r.label.c_str(), r.scan.items, r.scan.heapTable / items,
                    r.scan.heapRows / items, (r.scan.heapTable + r.scan.heapRows) / items);
    }

    std::printf(
        "\nWhere each picture is used: every document's relationship parts read after the scan (usage s: on one\n"
        "thread; worker s: the usage worker's %d threads from Start until idle; median of 3), beside the scan;\n"
        "memory per row added by the usage and the equal-picture groups: the pool's heap plus the fields the\n"
        "record and its row keep for them:\n", usage::DefaultUsageThreads());
    std::printf("%-12s %8s %9s %9s %7s %9s %7s %9s %9s %10s %10s %10s\n", "tree", "rows", "scan s", "usage s", "ratio",
                "worker s", "ratio", "distinct", "inflate", "pool B/row", "fields B/row", "total B/row");
    for (const TreeResult& r : results) {
        const double rows = r.usage.rows > 0 ? r.usage.rows : 1;
        // A constant of the table class, added to the measured pool. These fields belong to the
        // records the scan creates, so the heap growth of the usage pass does not contain them.
        const double fields = static_cast<double>(catalogue::ItemTables::kUsageBytesPerRow);
        std::printf("%-12s %8d %9.3f %9.3f %7.2f %9.3f %7.2f %9d %9llu %10.1f %10.1f %10.1f\n", r.label.c_str(),
                    r.usage.rows, r.scan.seconds, r.usage.seconds, Ratio(r.usage.seconds, r.scan.seconds),
                    r.usage.workerSeconds, Ratio(r.usage.workerSeconds, r.scan.seconds), r.usage.distinct,
                    static_cast<unsigned long long>(r.usage.inflate.calls), r.usage.heap / rows, fields,
                    r.usage.heap / rows + fields);
    }

    std::printf(
        "\nExport of every row (ours: ExportWorker; minizip: unzOpenCurrentFile/unzReadCurrentFile + stdio; median "
        "of the interleaved rounds):\n");
    std::printf("%-12s %7s %8s | %8s %7s %8s %14s | %9s %7s %6s | %9s %7s %6s %6s\n", "tree", "files", "MB", "ours s",
                "MB/s", "warn", "inflate/init", "minizip s", "MB/s", "ratio", "python s", "MB/s", "ratio", "ratio*");
    for (const TreeResult& r : results) {
        // Each contender's MB/s uses the bytes it wrote itself, so a contender that skipped
        // entries does not gain a higher rate from our total.
        const double mb = Megabytes(r.ourExport.bytes);
        std::printf("%-12s %7d %8.1f | %8.3f %7.1f %8d %7llu/%-6llu | %9.3f %7.1f %6.2f |", r.label.c_str(),
                    r.ourExport.files, mb, r.ourExport.seconds, Rate(mb, r.ourExport.seconds), r.ourExport.warnings,
                    static_cast<unsigned long long>(r.ourExport.inflate.calls),
                    static_cast<unsigned long long>(r.ourExport.inflate.streams), r.minizipExport.seconds,
                    Rate(Megabytes(r.minizipExport.bytes), r.minizipExport.seconds),
                    Ratio(r.ourExport.seconds, r.minizipExport.seconds));
        if (r.pythonExport.ran) {
            std::printf(" %9.3f %7.1f %6.2f %6.2f\n", r.pythonExport.seconds,
                        Rate(Megabytes(static_cast<std::uint64_t>(r.pythonExport.bytes)), r.pythonExport.seconds),
                        Ratio(r.pythonExport.seconds, r.ourExport.seconds),
                        Ratio(r.pythonExport.seconds - python.StartSeconds(), r.ourExport.seconds));
        } else {
            std::printf(" %9s %7s %6s %6s\n", "-", "-", "-", "-");
        }
    }
    std::printf("  ratio: ours / minimal minizip (time) and python / ours (time); minizip export files:");
    for (const TreeResult& r : results) std::printf(" %d", r.minizipExport.files);
    std::printf("; minizip inflate/init:");
    for (const TreeResult& r : results) {
        std::printf(" %llu/%llu", static_cast<unsigned long long>(r.minizipExport.inflate.calls),
                    static_cast<unsigned long long>(r.minizipExport.inflate.streams));
    }
    std::printf("\n");

    std::printf("\nExport beside the floor (bench/floor_export.h), median of interleaved rounds:\n");
    std::printf("%-12s %6s %7s | %8s %8s %8s %8s | %6s %6s %6s | %7s %7s %7s | %6s %6s %6s %6s\n", "tree",
                "rounds", "images", "ours s", "floor s", "mzip s", "py s", "/floor", "/mzip", "py/us", "us/img",
                "floor", "py", "read x", "floor", "mzip", "py");
    for (const TreeResult& r : results) {
        // The number of files we exported divides the times of the floor and of Python too, so the
        // three us/img columns share one base.
        const double images = r.ourExport.files > 0 ? r.ourExport.files : 1;
        // Example: 50 MB read for 200 MB written gives 0.25. Values below 1 are normal for
        // deflated entries, whose compressed bytes are fewer than those written. Nothing written
        // gives 0.
        const auto readRatio = [](std::uint64_t read, std::uint64_t written) {
            return written > 0 ? static_cast<double>(read) / static_cast<double>(written) : 0.0;
        };
        std::printf("%-12s %6d %7d | %8.3f %8.3f %8.3f %8.3f | %6.2f %6.2f %6.2f | %7.2f %7.2f %7.2f | %6.2f %6.2f %6.2f "
                    "%6.2f\n",
                    r.label.c_str(), r.rounds, r.ourExport.files, r.ourExport.seconds, r.floorExport.seconds,
                    r.minizipExport.seconds, r.pythonExport.seconds, Ratio(r.ourExport.seconds, r.floorExport.seconds),
                    Ratio(r.ourExport.seconds, r.minizipExport.seconds), Ratio(r.pythonExport.seconds, r.ourExport.seconds),
                    1e6 * r.ourExport.seconds / images, 1e6 * r.floorExport.seconds / images,
                    1e6 * r.pythonExport.seconds / images, readRatio(r.ourExport.bytesRead, r.ourExport.bytes),
                    readRatio(r.floorExport.bytesRead, r.floorExport.bytes),
                    readRatio(r.minizipExport.bytesRead, r.minizipExport.bytes),
                    readRatio(static_cast<std::uint64_t>(r.pythonExport.bytesRead),
                              static_cast<std::uint64_t>(r.pythonExport.bytes)));
    }
    std::printf(
        "  /floor, /mzip: our time over theirs; py/us: python's over ours; us/img: microseconds per exported image; "
        "read x: bytes read (rchar) per byte written\n  files written: floor");
    for (const TreeResult& r : results) std::printf(" %d", r.floorExport.files);
    std::printf("; python");
    for (const TreeResult& r : results) std::printf(" %lld", r.pythonExport.items);
    std::printf("\n");

    std::printf("\nkelvasto-catalog (rows to /dev/null) beside a Python zipfile + xml.etree scan printing the same "
                "rows (used by, same as), median of interleaved rounds:\n");
    std::printf("%-12s %8s %10s %10s %8s\n", "tree", "items", "tool s", "python s", "py/tool");
    for (const TreeResult& r : results) {
        if (!r.catalogRan) {
            std::printf("%-12s %8d %10s\n", r.label.c_str(), r.scan.items, "-");
            continue;
        }
        std::printf("%-12s %8d %10.3f %10.3f %8.2f\n", r.label.c_str(), r.scan.items, r.catalogSeconds,
                    r.pythonCatalog.seconds, Ratio(r.pythonCatalog.seconds, r.catalogSeconds));
    }
}

// --- one large entry: memory of the streaming extraction ---

// The process's peak resident memory so far (VmHWM of /proc/self/status), in bytes.
long long PeakResident() {
    // The peak is a high-water mark and never falls. A difference of two readings shows only
    // growth beyond the highest point reached before the first, so a memory-hungry step run
    // earlier can hide a later one.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
    }
    std::fclose(status);
    return kilobytes * 1024;
}

// ZIP stores numbers with the lowest byte first, so 0x1234 is written as 34 12. Writing the bytes
// one by one makes this independent of the machine's byte order. Bits above the 16th are dropped.
void Put16(std::string* out, unsigned value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, then the high half: 0x04034B50 becomes 50 4B 03 04, the "PK" signature at the
// start of a ZIP file.
void Put32(std::string* out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A document with one deflated entry of `blocks` copies of a 4 KiB block, written without holding
// the entry (it deflates to a small fraction). False when it cannot be written.
bool WriteLargeDocument(const fs::path& path, int blocks, std::uint64_t* size) {
    // All blocks have the same content. Deflate looks back up to 32 KiB, so from the second block
    // on it finds the data again 4096 bytes earlier, and the compressed text held in memory stays
    // short.
    std::string block(4096, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 11);
    z_stream stream{};
    // The negative window size asks for a raw deflate stream without zlib's header and check
    // value, which is the form ZIP entries use. Level 1 is the fastest, and the entry shrinks well
    // enough with it.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::string deflated;
    std::vector<unsigned char> out(1u << 16);
    std::uint32_t crc = 0;
    // Runs once more than there are blocks. With blocks = 2, the passes 0 and 1 feed data, and
    // pass 2 has no input and closes the stream with Z_FINISH.
    for (int i = 0; i <= blocks; ++i) {
        const bool last = i == blocks;
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(block.size());
        int result = Z_OK;
        do {
            // An output buffer filled to the end may mean that more is pending, so deflate is
            // called again until it leaves room. The last pass also goes on until Z_STREAM_END,
            // since the stream is incomplete before that.
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        // The checksum covers the uncompressed bytes. The closing pass is left out because it adds
        // no data, although next_in still points at the block.
        if (!last) crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(block.data()),
                                                            static_cast<uInt>(block.size())));
    }
    deflateEnd(&stream);
    *size = static_cast<std::uint64_t>(blocks) * block.size();
    const std::string name = "ppt/media/media1.mp4";
    std::string zip;
    // Appends the local header or the directory's header, each followed by the name. It can write
    // the checksum and both sizes at once because the entry is already deflated. The sizes have 32
    // bits, so the entry has to stay below 4 GiB, that is below 1048576 blocks.
    const auto header = [&](std::uint32_t signature, bool central) {
        Put32(&zip, signature);
        if (central) Put16(&zip, 20);
        Put16(&zip, 20);
        Put16(&zip, 0);
        Put16(&zip, 8);
        Put32(&zip, 0);
        Put32(&zip, crc);
        Put32(&zip, static_cast<std::uint32_t>(deflated.size()));
        Put32(&zip, static_cast<std::uint32_t>(*size));
        Put16(&zip, static_cast<unsigned>(name.size()));
        Put16(&zip, 0);
        if (central) {
            for (int k = 0; k < 4; ++k) Put16(&zip, 0);
            Put32(&zip, 0);  // external attributes
            Put32(&zip, 0);  // the local header's offset
        }
        zip += name;
    };
    header(0x04034B50, false);
    zip += deflated;
    // The directory starts where the entry's data ends. With the 30 bytes of the local header and
    // the 20 of the name, that is 50 plus the deflated size. The end record below needs this
    // offset and the directory's length.
    const auto directory = static_cast<std::uint32_t>(zip.size());
    header(0x02014B50, true);
    const auto directorySize = static_cast<std::uint32_t>(zip.size() - directory);
    // The end record closes the file. ZIP readers look for it from the back and find the directory
    // through it, so it has to be written last.
    Put32(&zip, 0x06054B50);
    Put16(&zip, 0);
    Put16(&zip, 0);
    Put16(&zip, 1);
    Put16(&zip, 1);
    Put32(&zip, directorySize);
    Put32(&zip, directory);
    Put16(&zip, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(zip.data(), 1, zip.size(), file) == zip.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may fail only when it is flushed.
    return std::fclose(file) == 0 && written;
}

// A 300 MiB entry written to a file by ArchiveReader::ExtractTo: time, the reader's buffers and the
// growth of the process's peak resident memory.
void LargeEntry(const fs::path& work) {
    // 256 blocks of 4 KiB make 1 MiB, so 76800 blocks give 314572800 bytes, the 300 MiB of the
    // entry.
    constexpr int kBlocks = 300 * 256;
    const fs::path document = work / "large.pptx";
    std::uint64_t size = 0;
    if (!WriteLargeDocument(document, kBlocks, &size)) {
        std::printf("engine_bench: the large document cannot be written: left out\n");
        return;
    }
    const fs::path target = ExportBase(size) / "media1.mp4";
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // Read after the document has been written, so the memory used for building it is already in
    // the base value and does not count as growth of the extraction.
    const long long peakBefore = PeakResident();
    archive::ArchiveReader reader;
    const Clock::time_point start = Clock::now();
    const bool opened = reader.Open(document.u16string());
    // Entry 0 is the document's only entry. If the document does not open, the status is set to a
    // failure by hand, so the report below says NOT WRITTEN.
    const archive::ExtractStatus status =
        opened ? reader.ExtractTo(0, target.u16string(), platform::CreateMode::kNew) : archive::ExtractStatus::kReadFailed;
    const double seconds = SecondsSince(start);
    const long long peakGrowth = PeakResident() - peakBefore;
    const std::uint64_t written = fs::file_size(target, error);
    std::printf("\nOne entry of %.0f MiB (deflated to %.1f MB) written by ExtractTo into %s:\n",
                static_cast<double>(size) / (1 << 20), static_cast<double>(fs::file_size(document, error)) / 1e6,
                target.parent_path().c_str());
    // Success needs both the status and the full length on disk, so a file cut short is not
    // reported as whole.
    std::printf("  %s, %.3f s, %.0f MB/s; the reader's buffers %.2f MiB; peak resident memory grew by %.2f MiB\n",
                status == archive::ExtractStatus::kWritten && written == size ? "written whole" : "NOT WRITTEN",
                seconds, Rate(Megabytes(size), seconds), static_cast<double>(reader.LastExtractionPeak()) / (1 << 20),
                static_cast<double>(peakGrowth) / (1 << 20));
    reader.Close();
    fs::remove_all(target.parent_path(), error);
    fs::remove(document, error);
}

// Collects the trees, prepares the program's global state, measures and prints. It returns 2 for
// an unknown option, 1 when the engine cannot be prepared, and 0 otherwise, also when there is
// nothing to measure.
int Run(int argc, char** argv) {
    std::vector<fs::path> trees;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.rfind("--benchmark", 0) == 0) continue;
        if (argument.rfind("-", 0) == 0) {
            std::fprintf(stderr, "usage: engine_bench [TREE...]  (trees also from KELVASTO_BENCH_TREES)\n");
            return 2;
        }
        trees.emplace_back(argument);
    }
    // The variable is read only when no tree was named on the command line, so arguments replace
    // the list and do not add to it.
    if (const char* list = std::getenv("KELVASTO_BENCH_TREES"); list != nullptr && trees.empty()) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view item = rest.substr(0, colon);
            // Empty parts are skipped: "a::b:" gives just a and b.
            if (!item.empty()) trees.emplace_back(std::string(item));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::pair<std::string, fs::path>> roots;
    for (const fs::path& tree : trees) {
        if (!fs::is_directory(tree)) {
            std::printf("engine_bench: %s is no folder: left out\n", tree.c_str());
            continue;
        }
        // The last part of the absolute path becomes the label of the table rows, so "trees/small"
        // is shown as "small". Two folders with the same last name look alike in the tables.
        roots.emplace_back(fs::absolute(tree).filename().string(), fs::absolute(tree));
    }
    const fs::path corpus = fs::path(KELVASTO_SOURCE_DIR).parent_path() / "shared" / "corpus" / "docs";
    if (fs::is_directory(corpus)) {
        // PrintResults recognises the corpus by this label and keeps it out of the growth table.
        roots.emplace_back("corpus", corpus);
    } else {
        std::printf("engine_bench: no document corpus at %s: left out\n", corpus.c_str());
    }
    if (roots.empty()) {
        std::printf("engine_bench: no tree to measure (give folders written by tools/make_documents.py)\n");
        return 0;
    }

    // The language pack and the filters are state shared by the whole program, so they have to be
    // ready before the first engine scans anything.
    if (!i18n::LoadLanguagePack() || !tools::PutFiltersIntoEffect(u"*", u"*")) {
        std::fprintf(stderr, "engine_bench: cannot prepare the engine\n");
        return 1;
    }
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    // The temp image folder of the program under a temporary folder of this run; nothing is
    // extracted into it, and it is removed at the end.
    const fs::path work = fs::temp_directory_path() / ("kelvasto-engine-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    // The folder is only named here and not created, so that the check at the end can tell whether
    // something was extracted into it.
    catalogue::SetTempImageFolder((work / "Kelvasto").u16string() + u"\\");
    // Runs before the trees are measured. Their scans and exports could raise the process's peak
    // memory, and the growth caused by the extraction would then no longer show.
    LargeEntry(work);
    const Python python(work);
    std::printf("engine_bench: %zu tree(s); python3 %s\n", roots.size(), python.Available() ? "found" : "not found");

    std::vector<TreeResult> results;
    for (const auto& [label, root] : roots) results.push_back(RunTree(label, root, python));
    PrintResults(results, python);

    std::error_code error;
    // Has to be asked before remove_all, which would delete the evidence along with the work
    // folder.
    const bool extracted = fs::exists(work / "Kelvasto", error);
    fs::remove_all(work, error);
    if (extracted) std::printf("engine_bench: the temp image folder was created, which no scan should do\n");
    return 0;
}

}  // namespace

// Several filesystem calls in Run are the forms that throw, for example when the temporary folder
// cannot be created. Such a failure ends here with its message and exit code 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "engine_bench: %s\n", failure.what());
        return 1;
    }
}
