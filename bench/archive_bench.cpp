// Benchmarks of the archive reader over the shared document corpus (skipped where it is absent), or
// over the files of the folders named by KELVASTO_BENCH_TREES (separated by ':').
//   BM_ScanDirectory      Open + GetEntryCount + GetEntryInfo of every entry, per document, as the
//                         image scan does: time per document and entries per second
//   BM_ScanDirectoryStdio the same walk with minizip over plain stdio (fill_fopen64_filefunc)
//   BM_ScanDirectoryBuffered the same walk with minizip over the reader's buffered file functions
//   BM_ScanLargest        the walk of the document with the most entries
//   BM_SystemCalls        reads and seeks of the file for one directory walk, per document
//   BM_GetEntry           every entry of every ZIP document fetched with GetEntry: MB/s of entry data
//   BM_GetEntryFreshReader one reader per fetched entry, as the export does
#include <benchmark/benchmark.h>
#include <unzip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_file_functions.h"

namespace {

namespace fs = std::filesystem;

struct Document {
    fs::path path;
    std::u16string programPath;
};

// The files below the folders of KELVASTO_BENCH_TREES (separated by ':'), when it is set.
std::vector<Document> TreeDocuments(std::string_view list) {
    std::vector<Document> found;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const fs::path root(std::string(list.substr(0, colon)));
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) found.push_back({it->path(), it->path().u16string()});
        }
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return found;
}

// The corpus documents that begin with the ZIP signature, as the image scan sees them, or the
// files of the generated trees named by KELVASTO_BENCH_TREES.
const std::vector<Document>& Documents() {
    static const std::vector<Document> documents = [] {
        if (const char* trees = std::getenv("KELVASTO_BENCH_TREES")) return TreeDocuments(trees);
        std::vector<Document> found;
        const fs::path corpus = fs::path(KELVASTO_SOURCE_DIR).parent_path() / "shared" / "corpus";
        std::ifstream list(corpus / "expected-docs.tsv");
        std::string line;
        std::getline(list, line);  // header
        while (std::getline(list, line)) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.compare(tab + 1, 2, "1\t") != 0) continue;
            const fs::path path = corpus / line.substr(0, tab);
            found.push_back({path, path.u16string()});
        }
        return found;
    }();
    return documents;
}

int WalkDirectory(archive::ArchiveReader& reader, const std::u16string& path) {
    if (!reader.Open(path)) return 0;
    const int count = reader.GetEntryCount();
    std::uint32_t size = 0;
    std::u16string name;
    int listed = 0;
    for (int i = 0; i < count; ++i) listed += reader.GetEntryInfo(i, &size, &name) ? 1 : 0;
    reader.Close();
    return listed;
}

void ReportPerDocument(benchmark::State& state, std::int64_t documents, std::int64_t entries) {
    state.SetItemsProcessed(entries);  // items per second: entries per second
    state.counters["per_doc"] =
        benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["docs"] = static_cast<double>(Documents().size());
}

void BM_ScanDirectory(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    archive::ArchiveReader reader;
    std::int64_t entries = 0;
    std::int64_t documents = 0;
    for (auto _ : state) {
        for (const Document& document : Documents()) entries += WalkDirectory(reader, document.programPath);
        documents += static_cast<std::int64_t>(Documents().size());
    }
    ReportPerDocument(state, documents, entries);
}
BENCHMARK(BM_ScanDirectory)->Unit(benchmark::kMillisecond);

// The minimal directory walk with minizip alone: every entry's information, nothing decompressed.
// Answers the number of entries read.
std::int64_t MinizipWalk(const void* path, zlib_filefunc64_def* functions) {
    unzFile zip = unzOpen2_64(path, functions);
    if (zip == nullptr) return 0;
    std::int64_t entries = 0;
    char name[260];
    unz_global_info64 global{};
    unzGetGlobalInfo64(zip, &global);
    unz_file_info64 info{};
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) ++entries;
    }
    unzClose(zip);
    return entries;
}

void BM_ScanDirectoryStdio(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    std::int64_t entries = 0;
    std::int64_t documents = 0;
    for (auto _ : state) {
        for (const Document& document : Documents()) entries += MinizipWalk(document.path.c_str(), &functions);
        documents += static_cast<std::int64_t>(Documents().size());
    }
    ReportPerDocument(state, documents, entries);
}
BENCHMARK(BM_ScanDirectoryStdio)->Unit(benchmark::kMillisecond);

// The minimal walk over the same buffered file functions the reader uses: the figure to compare
// BM_ScanDirectory with.
void BM_ScanDirectoryBuffered(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    std::int64_t entries = 0;
    std::int64_t documents = 0;
    for (auto _ : state) {
        for (const Document& document : Documents()) {
            archive::ZipFileFunctions functions;
            entries += MinizipWalk(document.programPath.c_str(), functions.Definition());
        }
        documents += static_cast<std::int64_t>(Documents().size());
    }
    ReportPerDocument(state, documents, entries);
}
BENCHMARK(BM_ScanDirectoryBuffered)->Unit(benchmark::kMillisecond);

void BM_ScanLargest(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    archive::ArchiveReader reader;
    const Document* largest = nullptr;
    int most = -1;
    for (const Document& document : Documents()) {
        if (!reader.Open(document.programPath)) continue;
        const int count = reader.GetEntryCount();
        reader.Close();
        if (count > most) {
            most = count;
            largest = &document;
        }
    }
    std::int64_t entries = 0;
    for (auto _ : state) entries += WalkDirectory(reader, largest->programPath);
    state.SetItemsProcessed(entries);
    state.SetLabel(largest->path.filename().string());
    state.counters["entries"] = most;
}
BENCHMARK(BM_ScanLargest)->Unit(benchmark::kMicrosecond);

void BM_SystemCalls(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    std::uint64_t reads = 0;
    std::uint64_t seeks = 0;
    std::uint64_t walks = 0;
    for (auto _ : state) {
        for (const Document& document : Documents()) {
            archive::ZipFileFunctions functions;
            unzFile zip = unzOpen2_64(document.programPath.c_str(), functions.Definition());
            if (zip == nullptr) continue;
            unz_file_info64 info{};
            char name[260];
            for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
                unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            }
            reads += functions.Input()->SystemReads();
            seeks += functions.Input()->SystemSeeks();
            ++walks;
            unzClose(zip);
        }
    }
    state.counters["reads_per_doc"] = walks != 0 ? static_cast<double>(reads) / static_cast<double>(walks) : 0;
    state.counters["seeks_per_doc"] = walks != 0 ? static_cast<double>(seeks) / static_cast<double>(walks) : 0;
}
BENCHMARK(BM_SystemCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetEntry(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    archive::ArchiveReader reader;
    std::int64_t bytes = 0;
    std::int64_t entries = 0;
    for (auto _ : state) {
        for (const Document& document : Documents()) {
            if (!reader.Open(document.programPath) || reader.Type() != archive::ArchiveType::Zip) {
                reader.Close();
                continue;
            }
            const int count = reader.GetEntryCount();
            for (int i = 0; i < count; ++i) {
                const std::uint8_t* data = nullptr;
                std::uint32_t size = 0;
                int isFile = 0;
                std::u16string name;
                if (!reader.GetEntry(i, &data, &size, &isFile, &name)) continue;
                benchmark::DoNotOptimize(data);
                bytes += size;
                ++entries;
            }
            reader.Close();
        }
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(entries);
}
BENCHMARK(BM_GetEntry)->Unit(benchmark::kMillisecond);

// The export's pattern: a fresh reader per entry (construct, open, fetch one entry, close), here
// for every entry of the document with the most entries.
void BM_GetEntryFreshReader(benchmark::State& state) {
    if (Documents().empty()) return state.SkipWithError("no document corpus in this checkout");
    const Document* largest = nullptr;
    int most = -1;
    for (const Document& document : Documents()) {
        archive::ArchiveReader reader;
        if (reader.Open(document.programPath) && reader.GetEntryCount() > most) {
            most = reader.GetEntryCount();
            largest = &document;
        }
    }
    std::int64_t bytes = 0;
    std::int64_t entries = 0;
    for (auto _ : state) {
        for (int i = 0; i < most; ++i) {
            archive::ArchiveReader reader;
            if (!reader.Open(largest->programPath)) continue;
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            int isFile = 0;
            std::u16string name;
            if (reader.GetEntry(i, &data, &size, &isFile, &name)) {
                benchmark::DoNotOptimize(data);
                bytes += size;
                ++entries;
            }
        }
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(entries);
    state.SetLabel(largest->path.filename().string());
}
BENCHMARK(BM_GetEntryFreshReader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
