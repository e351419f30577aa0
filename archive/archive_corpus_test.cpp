// The archive reader over the shared document corpus, checked against the ground truth that
// Python's zipfile wrote (expected-docs.tsv, expected.tsv; see the corpus README).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/file.h"
#include "platform/utf.h"
#include "tests/test_files.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// One data row of expected-docs.tsv, filled by Documents from columns 0, 2 and 6. The path is
// relative to the corpus root and is also the key that Images and FindParting look up, so all
// three must spell it the same way.
struct DocumentRow {
    std::string path;
    std::optional<int> entries;  // none: zipfile could not open the file
    // Hash of the document file itself, not of an entry. It is compared only where the reader
    // passes the whole file through as its single entry.
    std::string fileSha256;
};

// One expected entry of a document. The index goes straight to GetEntryInfo and GetEntry, so it is
// the zero-based position in the archive's directory, not a count of images.
struct ImageRow {
    int index = 0;
    std::string name;
    std::uint32_t size = 0;
    std::string sha256;  // "-": zipfile could not read the data
};

// Splits every line after the first at its tabs. A file that cannot be opened gives no rows rather
// than an error, which the tests catch by requiring results. An empty field in the middle is kept,
// but one at the end of a line is dropped: "a<tab><tab>b" gives three fields, "a<tab>b<tab>" only
// two.
std::vector<std::vector<std::string>> ReadTsv(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The escapes make_expected.py writes for a tab, CR or LF inside a name.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test lets a backslash at the very end through as itself, as is one before any
        // other letter. Only the three known pairs become one character.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == 't' || text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[i + 1] == 't' ? '\t' : text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<DocumentRow> Documents(const fs::path& corpus) {
    std::vector<DocumentRow> documents;
    for (const auto& fields : ReadTsv(corpus / "expected-docs.tsv")) {
        // Column 6 is read below, so a shorter row, such as a blank line, is skipped instead of
        // being indexed past its end.
        if (fields.size() < 7) continue;
        DocumentRow row;
        row.path = fields[0];
        if (fields[2] != "-") row.entries = std::stoi(fields[2]);
        row.fileSha256 = fields[6];
        documents.push_back(row);
    }
    return documents;
}

// Groups the rows by document path and keeps their file order within each group. A document
// without rows has no key at all.
std::map<std::string, std::vector<ImageRow>> Images(const fs::path& corpus) {
    std::map<std::string, std::vector<ImageRow>> images;
    for (const auto& fields : ReadTsv(corpus / "expected.tsv")) {
        if (fields.size() < 7) continue;
        // The name is unescaped only after the line was split, or a tab inside it would have
        // counted as a column border.
        images[fields[0]].push_back(
            {std::stoi(fields[1]), Unescape(fields[2]), static_cast<std::uint32_t>(std::stoul(fields[3])), fields[5]});
    }
    return images;
}

enum class Instead {
    kWholeFileAsOneEntry,  // opens as Gzip: the one entry is the file's bytes
    kTar,                  // opens as Tar (checked in its own test)
    kZipWithUnreadableDirectory,
    kOpenFails,
};

// Files on which the reader and zipfile legitimately part, with what the reader does instead.
struct Parting {
    const char* path;
    Instead instead;
    const char* reason;
};

// Each path must equal the path column of expected-docs.tsv character for character. The main test
// fails if one of these files is not met, so a row has to go when its file leaves the corpus.
constexpr Parting kPartings[] = {
    {"docs/apache-poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-4791943399604224.docx",
     Instead::kWholeFileAsOneEntry, "damaged directory: minizip rejects it, the gzip reader passes the file through"},
    {"docs/apache-poi/invalid.xlsx", Instead::kWholeFileAsOneEntry,
     "22-byte empty ZIP: zipfile lists 0 entries, minizip refuses an end record at offset 0"},
    {"docs/apache-tika/test-documents.tar", Instead::kTar, "a tar archive, which zipfile does not read"},
    {"docs/apache-tika/test-documents.tar.gz", Instead::kTar, "a gzip-compressed tar archive"},
    {"docs/apache-tika/testTXT.docx", Instead::kWholeFileAsOneEntry, "plain text named .docx"},
    {"docs/apache-tika/testWORD_protected_passtika.docx", Instead::kWholeFileAsOneEntry,
     "an OLE2 container (encrypted document) with no ZIP end record"},
    {"docs/apache-tika/testWORD_truncated.docx", Instead::kWholeFileAsOneEntry, "cut short: no central directory"},
    {"docs/apache-tika/testZIP_corrupted_oom.zip", Instead::kZipWithUnreadableDirectory,
     "minizip accepts the end record (1 entry), but the central record it points to is damaged"},
    {"docs/misc/empty.docx", Instead::kOpenFails, "0-byte file"},
};

const Parting* FindParting(const std::string& path) {
    for (const Parting& parting : kPartings) {
        if (path == parting.path) return &parting;
    }
    return nullptr;
}

// Hashes the entry's data at once, because the pointer leads into the reader's own buffer, which
// the next GetEntry may replace. A failure comes back as text that can equal no hash, so the
// caller's comparison prints the reader's error; *size is then left as it was.
std::string EntrySha256(ArchiveReader& reader, int index, std::uint32_t* size = nullptr) {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    int isFile = 0;
    std::u16string name;
    if (!reader.GetEntry(index, &data, &length, &isFile, &name))
        return "failed: " + platform::Utf16ToUtf8(reader.LastError());
    if (size != nullptr) *size = length;
    return testing_files::Sha256Hex(data, length);
}

// Takes the result of opening the corpus file in `opened` and, except for the damaged ZIP,
// replaces it with the result for a writable copy. The same reader is used again, since Open first
// releases what it held. A failed ASSERT leaves only this function, so the caller goes on to the
// next document.
void CheckParting(ArchiveReader& reader, const Parting& parting, const DocumentRow& document, const fs::path& file,
                  bool opened) {
    SCOPED_TRACE(parting.reason);
    if (parting.instead != Instead::kZipWithUnreadableDirectory) {
        // Not a ZIP archive that minizip accepts: the gzip reader's access check asks for write
        // permission, and the corpus files are read-only (which a root user passes natively).
        if (!platform::IsWritableFile(testing_files::ToProgramPath(file))) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(reader.LastError(), u"Could not determine archive type !");
        }
        // The same bytes in a file that may be written show what the reader then does.
        const testing_files::ScratchFolder scratch;
        // The scratch folder lasts only to the end of this block. The checks below can do without
        // the file, because Open has already read the whole stream into the reader's buffer.
        const std::u16string copy = scratch.Write(u"copy.bin", testing_files::ReadBytes(file));
        opened = reader.Open(copy);
    }
    switch (parting.instead) {
        case Instead::kOpenFails:
            EXPECT_FALSE(opened);
            // Differs from the text above: here the gzip reader could open the file but got no
            // data from it.
            EXPECT_EQ(reader.LastError(), u"Could not read data from archive !");
            return;
        case Instead::kWholeFileAsOneEntry:
            ASSERT_TRUE(opened) << platform::Utf16ToUtf8(reader.LastError());
            EXPECT_EQ(reader.Type(), ArchiveType::Gzip);
            EXPECT_EQ(reader.GetEntryCount(), 1);
            EXPECT_EQ(EntrySha256(reader, 0), document.fileSha256);
            return;
        case Instead::kTar:
            ASSERT_TRUE(opened) << platform::Utf16ToUtf8(reader.LastError());
            EXPECT_EQ(reader.Type(), ArchiveType::Tar);
            return;
        case Instead::kZipWithUnreadableDirectory: {
            ASSERT_TRUE(opened) << platform::Utf16ToUtf8(reader.LastError());
            EXPECT_EQ(reader.Type(), ArchiveType::Zip);
            const int count = reader.GetEntryCount();
            // With a count of 0 the loop below would check nothing and still pass.
            EXPECT_GE(count, 1);
            for (int i = 0; i < count; ++i) {
                std::uint32_t size = 0;
                std::u16string name;
                EXPECT_FALSE(reader.GetEntryInfo(i, &size, &name));
                // Read before the GetEntry below, which fails with a different text of its own.
                EXPECT_EQ(reader.LastError(), u"zipfldr.dll _GetZipItem");
                EXPECT_FALSE(reader.GetEntry(i, nullptr, nullptr, nullptr, nullptr));
            }
            return;
        }
    }
}

TEST(ArchiveCorpus, EveryDocumentMatchesTheGroundTruth) {
    const std::optional<fs::path> corpus = testing_files::CorpusRoot();
    if (!corpus) GTEST_SKIP() << "no document corpus in this checkout";
    const std::vector<DocumentRow> documents = Documents(*corpus);
    const std::map<std::string, std::vector<ImageRow>> images = Images(*corpus);
    // A missing or empty table would otherwise let the loop pass without checking a document.
    ASSERT_FALSE(documents.empty());
    std::set<std::string> partingsMet;
    int imagesChecked = 0;
    for (const DocumentRow& document : documents) {
        SCOPED_TRACE(document.path);
        ArchiveReader reader;
        // Going through u8string makes the path count as UTF-8; a plain std::string would be read
        // in the ANSI code page on Windows.
        const fs::path file = *corpus / fs::path(std::u8string(document.path.begin(), document.path.end()));
        const bool opened = reader.Open(testing_files::ToProgramPath(file));
        if (const Parting* parting = FindParting(document.path)) {
            // A set, so a document listed twice cannot hide a parting that was never met.
            partingsMet.insert(parting->path);
            CheckParting(reader, *parting, document, file, opened);
            continue;
        }
        ASSERT_TRUE(document.entries.has_value()) << "zipfile could not open this file: add it to kPartings";
        ASSERT_TRUE(opened) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(reader.Type(), ArchiveType::Zip);
        EXPECT_EQ(reader.GetEntryCount(), *document.entries);
        const auto found = images.find(document.path);
        if (found == images.end()) continue;
        for (const ImageRow& image : found->second) {
            SCOPED_TRACE(image.name);
            std::uint32_t size = 0;
            std::u16string name;
            ASSERT_TRUE(reader.GetEntryInfo(image.index, &size, &name)) << platform::Utf16ToUtf8(reader.LastError());
            EXPECT_EQ(platform::Utf16ToUtf8(name), image.name);
            EXPECT_EQ(size, image.size);
            // Name and size come from the directory and were checked above; only the data
            // comparison is left out, and the image is not counted.
            if (image.sha256 == "-") continue;  // zipfile could not read the data either
            std::uint32_t fetchedSize = 0;
            EXPECT_EQ(EntrySha256(reader, image.index, &fetchedSize), image.sha256);
            EXPECT_EQ(fetchedSize, image.size);
            ++imagesChecked;
        }
    }
    EXPECT_EQ(partingsMet.size(), std::size(kPartings)) << "a file of kPartings is no longer in the corpus";
    // Guards against a run in which no image data was compared, for example because expected.tsv
    // could not be read.
    EXPECT_GT(imagesChecked, 0);
}

// The tar archive and its gzip-compressed copy hold the same entries.
TEST(ArchiveCorpus, TarAndCompressedTarAgree) {
    const std::optional<fs::path> corpus = testing_files::CorpusRoot();
    if (!corpus) GTEST_SKIP() << "no document corpus in this checkout";
    // Writable copies: the gzip reader's access check refuses the read-only corpus files.
    const testing_files::ScratchFolder scratch;
    // Two readers, because the data pointers lead into each reader's buffer and both must stay
    // valid while an entry is compared.
    ArchiveReader tar;
    ArchiveReader compressed;
    ASSERT_TRUE(tar.Open(scratch.Write(u"test-documents.tar",
                                       testing_files::ReadBytes(*corpus / "docs/apache-tika/test-documents.tar"))));
    ASSERT_TRUE(compressed.Open(scratch.Write(
        u"test-documents.tar.gz", testing_files::ReadBytes(*corpus / "docs/apache-tika/test-documents.tar.gz"))));
    EXPECT_EQ(tar.Type(), ArchiveType::Tar);
    EXPECT_EQ(compressed.Type(), ArchiveType::Tar);
    // Python's tarfile lists 10 members: a folder and nine files.
    ASSERT_EQ(tar.GetEntryCount(), 10);
    // Both counts are asserted, not just expected, because the loop below relies on exactly 10
    // entries in each.
    ASSERT_EQ(compressed.GetEntryCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::uint8_t* data[2] = {};
        std::uint32_t size[2] = {};
        int isFile[2] = {};
        std::u16string name[2];
        ASSERT_TRUE(tar.GetEntry(i, &data[0], &size[0], &isFile[0], &name[0]));
        ASSERT_TRUE(compressed.GetEntry(i, &data[1], &size[1], &isFile[1], &name[1]));
        EXPECT_EQ(name[0], name[1]);
        // Entry 0 is the folder, the other nine are files.
        EXPECT_EQ(isFile[0], i == 0 ? 0 : 1);
        EXPECT_EQ(isFile[0], isFile[1]);
        ASSERT_EQ(size[0], size[1]);
        EXPECT_EQ(testing_files::Sha256Hex(data[0], size[0]), testing_files::Sha256Hex(data[1], size[1]));
    }
}

}  // namespace
}  // namespace archive
