// The reader reads ZIP end records and the central directory itself; minizip (unzOpen and its walk
// of the directory) is the measure: for archives damaged in every way the tests can make, the reader
// accepts exactly the files minizip opens and lists exactly the entries minizip's walk reads, with
// the same sizes, CRCs and names. Where minizip reads past the end of the file (a record cut off by
// it) it takes the bytes that are not there for copies of the last one it read and goes on; the
// reader takes such a record for unreadable instead, so those files are left out of the comparison.
#include <gtest/gtest.h>
#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_file_functions.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace archive {
namespace {

using testing_files::Bytes;
using testing_files::ScratchFolder;
using testing_files::ToBytes;
using testing_files::ZipBuilder;
using Method = ZipBuilder::Method;

struct Listed {
    bool ok = false;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::u16string name;
    bool operator==(const Listed&) const = default;
};

struct Listing {
    bool readPastTheEnd = false;  // minizip only
    bool zip = false;
    int count = -1;
    std::vector<Listed> entries;
    bool operator==(const Listing&) const = default;
};

constexpr int kMaxListed = 64;

Listing ByMinizip(const std::u16string& path) {
    Listing listing;
    ZipFileFunctions functions;
    unzFile zip = unzOpen2_64(path.c_str(), functions.Definition());
    if (zip == nullptr) return listing;
    listing.zip = true;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) == UNZ_OK && functions.Input() != nullptr) {
        // The reader's count: the end record's, never more than the file can hold.
        const std::uint64_t fits = functions.Input()->Size() / 46;
        listing.count = static_cast<int>(std::min<std::uint64_t>({global.number_entry, fits, INT_MAX}));
    }
    ZipInput* input = functions.Input();
    std::vector<char> name(0x10000);
    bool walking = true;
    for (int i = 0; i < listing.count && i < kMaxListed; ++i) {
        Listed entry;
        if (walking) walking = (i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) == UNZ_OK;
        unz_file_info64 info{};
        if (walking &&
            unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) == UNZ_OK) {
            entry.ok = true;
            entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.uncompressed_size, 0xFFFFFFFFu));
            entry.crc = static_cast<std::uint32_t>(info.crc);
            const std::string raw(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
            const std::string cut = raw.substr(0, raw.find('\0'));
            entry.name = (info.flag & 0x800) != 0 ? platform::Utf8ToUtf16(cut) : platform::AnsiToWide(cut);
        }
        listing.entries.push_back(entry);
    }
    listing.readPastTheEnd = input == nullptr || input->ShortReads() > 0;
    unzClose(zip);
    return listing;
}

Listing ByReader(const std::u16string& path) {
    Listing listing;
    ArchiveReader reader;
    if (!reader.Open(path) || reader.Type() != ArchiveType::Zip) return listing;
    listing.zip = true;
    listing.count = reader.GetEntryCount();
    for (int i = 0; i < listing.count && i < kMaxListed; ++i) {
        Listed entry;
        entry.ok = reader.GetEntryInfo(i, &entry.size, &entry.name, &entry.crc);
        if (!entry.ok) entry = Listed();
        listing.entries.push_back(entry);
    }
    return listing;
}

void ExpectSameListing(const ScratchFolder& folder, const Bytes& bytes, const std::string& what, int* compared,
                       int* pastTheEnd) {
    SCOPED_TRACE(what);
    const std::u16string path = folder.Write(u"archive.zip", bytes);
    const Listing minizip = ByMinizip(path);
    const Listing reader = ByReader(path);
    if (minizip.readPastTheEnd) {
        ++*pastTheEnd;
        return;
    }
    ++*compared;
    ASSERT_EQ(reader.zip, minizip.zip);
    ASSERT_EQ(reader.count, minizip.count);
    ASSERT_EQ(reader.entries.size(), minizip.entries.size());
    for (std::size_t i = 0; i < reader.entries.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader.entries[i].ok, minizip.entries[i].ok);
        EXPECT_EQ(reader.entries[i].size, minizip.entries[i].size);
        EXPECT_EQ(reader.entries[i].crc, minizip.entries[i].crc);
        EXPECT_EQ(reader.entries[i].name, minizip.entries[i].name);
    }
}

std::vector<std::pair<std::string, Bytes>> Archives() {
    std::vector<std::pair<std::string, Bytes>> archives;
    {
        ZipBuilder zip;
        zip.AddFile("a.xml", ToBytes(std::string(200, 'a')), Method::kDeflated);
        zip.AddFile("b.bin", ToBytes(std::string(100, 'b')));
        zip.AddFile("c/", {});
        archives.emplace_back("plain", zip.Finish());
    }
    {
        ZipBuilder zip;
        zip.AddCentral(zip.AddLocal("first.bin", ToBytes(std::string(500, 'f')), Method::kStored, 0, true));
        zip.AddCentral(zip.AddLocal("second.xml", ToBytes(std::string(400, 's')), Method::kDeflated, 0, true));
        zip.AddFile("plain.txt", ToBytes("plain"));
        archives.emplace_back("zip64", zip.Finish(true));
    }
    {
        ZipBuilder zip;
        zip.AppendBytes(Bytes(333, 0x4D));
        zip.AddFile("one.txt", ToBytes("first entry"));
        zip.AddFile("word/media/image1.png", ToBytes(std::string(300, 'p')), Method::kDeflated, 0x0800);
        archives.emplace_back("behind a stub", zip.Finish(false, 333));
    }
    return archives;
}

TEST(ArchiveReaderAgreesWithMinizip, EveryTruncation) {
    ScratchFolder folder;
    int compared = 0;
    int pastTheEnd = 0;
    for (const auto& [what, bytes] : Archives()) {
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            ExpectSameListing(folder, cut, what + " cut at " + std::to_string(length), &compared, &pastTheEnd);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    std::printf("compared %d, left out %d (minizip read past the end)\n", compared, pastTheEnd);
    EXPECT_GT(compared, pastTheEnd);
}

// Every byte of the archives damaged in turn (the central directory and end records matter; the
// local parts are cheap to include).
TEST(ArchiveReaderAgreesWithMinizip, EveryDamagedByte) {
    ScratchFolder folder;
    int compared = 0;
    int pastTheEnd = 0;
    for (const auto& [what, bytes] : Archives()) {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes damaged = bytes;
                damaged[at] ^= flip;
                ExpectSameListing(folder, damaged,
                                  what + " byte " + std::to_string(at) + " ^ " + std::to_string(int{flip}),
                                  &compared, &pastTheEnd);
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
    std::printf("compared %d, left out %d (minizip read past the end)\n", compared, pastTheEnd);
    EXPECT_GT(compared, pastTheEnd);
}

// A comment that holds end-record and locator signatures, valid and not.
TEST(ArchiveReaderAgreesWithMinizip, SignaturesInTheComment) {
    ScratchFolder folder;
    int compared = 0;
    int pastTheEnd = 0;
    ZipBuilder zip;
    zip.AddFile("one.txt", ToBytes(std::string(300, 'o')));
    const Bytes base = zip.Finish();
    const Bytes locator = {'P', 'K', 6, 7};
    const Bytes end = {'P', 'K', 5, 6};
    for (int variant = 0; variant < 8; ++variant) {
        Bytes bytes = base;
        Bytes comment = ToBytes("comment ");
        if ((variant & 1) != 0) {
            comment.insert(comment.end(), locator.begin(), locator.end());
            Bytes fields(16, 0);
            if ((variant & 4) != 0) fields[12] = 1;  // one disk, offset 0
            comment.insert(comment.end(), fields.begin(), fields.end());
        }
        if ((variant & 2) != 0) {
            comment.insert(comment.end(), end.begin(), end.end());
            comment.resize(comment.size() + 18, 0);
        }
        const std::size_t record = bytes.size() - 22;
        bytes[record + 20] = static_cast<std::uint8_t>(comment.size());
        bytes.insert(bytes.end(), comment.begin(), comment.end());
        ExpectSameListing(folder, bytes, "variant " + std::to_string(variant), &compared, &pastTheEnd);
    }
    // A false end record in the comment sends minizip's walk past the end: only the others count.
    EXPECT_EQ(compared, 4);
}

}  // namespace
}  // namespace archive
