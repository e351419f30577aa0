/*
 * Builds ZIP, tar and gzip documents in memory, writes them into a scratch folder, and compares
 * what the archive reader hands out with the bytes that went in. Damaged ZIP archives come about
 * in two ways: a builder entry whose fields disagree with its data, or finished bytes altered
 * afterwards. Many of them also hold a small good entry, fetched after the refusal to show that
 * the reader still works. Fetch copies each result out of the reader's buffer, and
 * ExpectEntryReadable builds on it for ZIP entries. LastError() has to be compared before the next
 * call on the reader, which may set a text of its own.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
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

// These are the exact texts LastError() must give, compared character by character. A change to a
// text in the reader has to be made here as well, odd wording included.
constexpr char16_t kNotDetermined[] = u"Could not determine archive type !";
constexpr char16_t kNoData[] = u"Could not read data from archive !";
// The same condition, an index the directory does not reach, has two texts: GetEntryInfo answers
// with this one and GetEntry with the next.
constexpr char16_t kNoItem[] = u"zipfldr.dll _GetZipItem";
constexpr char16_t kNoEntry[] = u"Could not get file at position xxx from the archive!";
constexpr char16_t kStreamFailed[] = u"Could not read data from archive (zipfldr.dll)!";
// This and the texts down to kUnsupported tell the refusals of an entry apart. Comparing the text,
// and not just the false result, proves that the intended check refused the entry and not an
// earlier or later one.
constexpr char16_t kImpossibleSize[] = u"Entry size is impossible for its compressed data";
constexpr char16_t kPastEnd[] = u"Entry data runs past the end of the archive";
constexpr char16_t kOverlap[] = u"Entry data overlaps another entry";
constexpr char16_t kNoMemory[] = u"Not enough memory for the entry";
constexpr char16_t kShort[] = u"Entry data is shorter than its declared size";
constexpr char16_t kChecksum[] = u"Entry data does not match its checksum";
constexpr char16_t kUnsupported[] = u"Entry is encrypted or uses an unknown compression method";

// What GetEntry handed out, copied before the next call can free it.
struct Fetched {
    bool ok = false;
    Bytes bytes;
    std::uint32_t size = 0;
    // Starts as neither 0 nor 1, the two values the reader gives, so a fetch that leaves it unset
    // does not pass for a file or a folder.
    int isFile = -1;
    std::u16string name;
    bool terminated = false;  // ZIP only: a zero byte at data[size]
};

// Runs one GetEntry and returns a copy of all it gave. After a failure ok is false, bytes is empty
// and terminated is false. A successful call with a null data pointer also leaves bytes empty and
// terminated false, so a test that expects terminated also demands a real buffer, even for an
// entry of no bytes.
Fetched Fetch(ArchiveReader& reader, int index) {
    Fetched fetched;
    const std::uint8_t* data = nullptr;
    fetched.ok = reader.GetEntry(index, &data, &fetched.size, &fetched.isFile, &fetched.name);
    if (fetched.ok && data != nullptr) {
        // The copy is what lets tests fetch several entries and compare them later: a ZIP entry's
        // buffer is valid only until the next GetEntry or Close.
        fetched.bytes.assign(data, data + fetched.size);
        // Only a ZIP entry has its own buffer with room after the data.
        fetched.terminated = reader.Type() == ArchiveType::Zip && data[fetched.size] == 0;
    }
    return fetched;
}

// Makes bytes that look random but depend only on seed, so a test can call it again for the
// expected content instead of keeping a copy. Each step multiplies and adds modulo 2^32 and keeps
// bits 16 to 23. With seed 1 the first state is 1103527590, which shifted right by 16 is 16838,
// giving the byte 198. The size does not enter the sequence: a shorter pattern is the beginning of
// a longer one with the same seed.
Bytes Pattern(std::size_t size, std::uint32_t seed = 1) {
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// A tar header for one entry (ustar layout, checksum filled in).
void AppendTarEntry(Bytes* tar, const std::string& name, const Bytes& data, char type = '0') {
    const Bytes header = testing_files::TarHeader(name, data.size(), type);
    tar->insert(tar->end(), header.begin(), header.end());
    tar->insert(tar->end(), data.begin(), data.end());
    // Fills the entry up to the next multiple of 512, where tar expects the next header. With 5
    // bytes of data after a 512-byte header, (517 + 511) / 512 * 512 gives 1024. A size that is
    // already a multiple stays as it is: 1536 gives 1536. The sum is taken over the whole archive,
    // so it needs an archive that was a multiple of 512 before the entry was added.
    tar->resize((tar->size() + 511) / 512 * 512, 0);
}

// The entries of a small document package, a folder entry among them.
struct PackagePart {
    std::string name;
    Bytes data;
    Method method;
};

// The position in this list is the entry's index in PackageZip, and tests rely on it: they fetch
// entries 2 and 3 by number and expect a count of 4. Adding or moving a part means changing those
// tests. The parts cover both methods and an entry without data. Each call builds the same list
// again, since Pattern repeats itself.
std::vector<PackagePart> PackageParts() {
    return {
        {"[Content_Types].xml", ToBytes("<?xml version=\"1.0\"?><Types><Default Extension=\"png\"/></Types>"),
         Method::kDeflated},
        {"word/", {}, Method::kStored},
        {"word/document.xml", ToBytes(std::string(3000, 'w')), Method::kDeflated},
        {"word/media/image1.png", Pattern(1500), Method::kStored},
    };
}

Bytes PackageZip() {
    ZipBuilder zip;
    // Adds the parts in list order, which makes entry i of the archive comparable with
    // PackageParts()[i].
    for (const PackagePart& part : PackageParts()) zip.AddFile(part.name, part.data, part.method);
    return zip.Finish();
}

// After a failed GetEntry the reader still hands out a good entry.
void ExpectEntryReadable(ArchiveReader& reader, int index, const Bytes& expected) {
    // For ZIP entries only: the last check wants the zero byte after the data, which Fetch reports
    // for no other type. The ASSERT ends just this helper, so the calling test goes on after a
    // failure here.
    const Fetched fetched = Fetch(reader, index);
    ASSERT_TRUE(fetched.ok) << platform::Utf16ToUtf8(reader.LastError());
    EXPECT_EQ(fetched.bytes, expected);
    EXPECT_TRUE(fetched.terminated);
}

// Lists the whole package first and fetches it afterwards, so the fetches run on a reader that has
// already walked the directory. Names are compared in UTF-16, while the parts hold them as UTF-8.
TEST(ArchiveReader, DocumentPackageOpensAsZip) {
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"package.docx", PackageZip());
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    const std::vector<PackagePart> parts = PackageParts();
    ASSERT_EQ(reader.GetEntryCount(), static_cast<int>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        // A size none of the parts has. The folder entry's size is 0, so starting at 0 would hide
        // a call that reports success without writing the size.
        std::uint32_t size = 12345;
        std::u16string name;
        ASSERT_TRUE(reader.GetEntryInfo(static_cast<int>(i), &size, &name));
        EXPECT_EQ(size, parts[i].data.size());
        EXPECT_EQ(name, platform::Utf8ToUtf16(parts[i].name));
    }
    // Fetched in reverse order too: each fetch positions on its own record.
    for (std::size_t k = parts.size(); k-- > 0;) {
        SCOPED_TRACE(parts[k].name);
        const Fetched fetched = Fetch(reader, static_cast<int>(k));
        ASSERT_TRUE(fetched.ok) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(fetched.bytes, parts[k].data);
        EXPECT_EQ(fetched.isFile, 1);  // folder entries included
        EXPECT_EQ(fetched.name, platform::Utf8ToUtf16(parts[k].name));
        EXPECT_TRUE(fetched.terminated);
    }
    EXPECT_EQ(reader.LastError(), u"");
}

// The reader walks the directory as entries are asked for and jumps back to records it has met:
// any order of GetEntryInfo and GetEntry, GetEntry first included, gives every entry's own answer.
TEST(ArchiveReader, EntriesInAnyOrder) {
    std::vector<PackagePart> parts;
    for (int i = 0; i < 6; ++i) {
        // Each entry gets its own length and its own letter: 100 bytes of 'a', 137 of 'b', 174 of
        // 'c', up to 285 of 'f'. An answer that belongs to a neighbouring record therefore shows
        // in the size as well as in the bytes and the name. Even entries are deflated and odd ones
        // stored.
        parts.push_back({"part" + std::to_string(i) + ".xml", ToBytes(std::string(100 + 37 * i, char('a' + i))),
                         i % 2 == 0 ? Method::kDeflated : Method::kStored});
    }
    ZipBuilder zip;
    for (const PackagePart& part : parts) zip.AddFile(part.name, part.data, part.method);
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"order.docx", zip.Finish());
    struct Step {
        bool fetch;  // GetEntry, else GetEntryInfo
        int index;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"fetch before any listing", {{true, 4}, {true, 1}, {true, 5}, {false, 0}, {false, 5}}},
        {"listing that skips ahead and back", {{false, 3}, {false, 0}, {false, 5}, {false, 2}, {true, 2}}},
        {"listing in order, then back", {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {false, 1}, {true, 0}}},
        {"fetches and listings mixed", {{false, 0}, {true, 5}, {false, 1}, {false, 2}, {true, 0}, {false, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, because the reader keeps what it has read of the directory.
        // With a shared one, only the first case would start from an unread directory, and "fetch
        // before any listing" would not test what it says.
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(path));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.index);
            const PackagePart& part = parts[static_cast<std::size_t>(step.index)];
            if (step.fetch) {
                const Fetched fetched = Fetch(reader, step.index);
                ASSERT_TRUE(fetched.ok) << platform::Utf16ToUtf8(reader.LastError());
                EXPECT_EQ(fetched.bytes, part.data);
                EXPECT_EQ(fetched.name, platform::Utf8ToUtf16(part.name));
            } else {
                std::uint32_t size = 0;
                std::u16string name;
                ASSERT_TRUE(reader.GetEntryInfo(step.index, &size, &name));
                EXPECT_EQ(size, part.data.size());
                EXPECT_EQ(name, platform::Utf8ToUtf16(part.name));
            }
        }
    }
}

// A central record that cannot be read ends the directory there, whatever order the entries are
// asked for in: the entries before it stay readable, none after it is reached.
TEST(ArchiveReader, DamagedRecordEndsTheDirectoryInAnyOrder) {
    ZipBuilder zip;
    for (int i = 0; i < 5; ++i) zip.AddFile("e" + std::to_string(i) + ".txt", ToBytes(std::string(50, char('k' + i))));
    Bytes bytes = zip.Finish();
    // The third central record loses its signature.
    int seen = 0;
    // Looks for the signature of a central record, 'P' 'K' 1 2, and counts the hits. Local headers
    // begin with 'P' 'K' 3 4 and do not match. The loop condition at + 4 <= size keeps the
    // four-byte look-ahead inside the file.
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2 && ++seen == 3) {
            bytes[at + 3] = 9;
            break;
        }
    }
    // Without this check a change in the builder could leave the archive undamaged or damaged at
    // another record, and the expectations below would be about the wrong file.
    ASSERT_EQ(seen, 3);
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"damaged.docx", bytes);
    // The orders begin behind the damaged record, at the first entry, and just after the damaged
    // record. The outcome for an index must not depend on how far the directory has been read when
    // it is asked for.
    const std::vector<std::vector<int>> orders = {{4, 0, 3, 1, 2}, {0, 1, 2, 3, 4}, {3, 1, 0, 4, 2}};
    for (const bool fetch : {false, true}) {
        for (const std::vector<int>& order : orders) {
            SCOPED_TRACE(testing::Message() << (fetch ? "GetEntry" : "GetEntryInfo") << " from " << order[0]);
            ArchiveReader reader;
            ASSERT_TRUE(reader.Open(path));
            // The count stays 5 because it comes from the end record and not from walking the
            // directory. A caller can therefore be told of entries that then fail.
            ASSERT_EQ(reader.GetEntryCount(), 5);
            for (const int index : order) {
                SCOPED_TRACE(index);
                std::uint32_t size = 0;
                std::u16string name;
                const bool ok = fetch ? Fetch(reader, index).ok : reader.GetEntryInfo(index, &size, &name);
                // The third record has index 2, so entries 0 and 1 are readable. Entries 3 and 4
                // have intact records, but the walk cannot get past the damaged one to find them.
                EXPECT_EQ(ok, index < 2);
                if (!ok) {
                    EXPECT_EQ(reader.LastError(), fetch ? kNoEntry : kNoItem);
                } else if (!fetch) {
                    EXPECT_EQ(name, u"e" + platform::Utf8ToUtf16(std::to_string(index)) + u".txt");
                }
            }
        }
    }
}

// Two ways for Open to fail with different texts: a path that cannot be opened by any of the
// readers, and a file that opens but holds no bytes. A new reader per case makes None the expected
// type, since a failed Open leaves the type as it was.
TEST(ArchiveReader, OpenFailures) {
    ScratchFolder folder;
    const std::u16string empty = folder.Write(u"empty.docx", {});
    const struct {
        const char* what;
        std::u16string path;
        const char16_t* error;
    } cases[] = {
        {"missing file", testing_files::ToProgramPath(folder.Path() / "missing.docx"), kNotDetermined},
        {"empty file", empty, kNoData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader reader;
        EXPECT_FALSE(reader.Open(c.path));
        // Compared before GetEntryCount is called: on a reader without a document that call fails
        // too and sets its own text, as NothingOpened shows.
        EXPECT_EQ(reader.LastError(), c.error);
        EXPECT_EQ(reader.Type(), ArchiveType::None);
        EXPECT_EQ(reader.GetEntryCount(), -1);
        reader.Close();
        EXPECT_EQ(reader.LastError(), u"");
    }
}

TEST(ArchiveReader, ReadOnlyFiles) {
    ScratchFolder folder;
    const std::u16string text = folder.Write(u"notes.txt", ToBytes("plain text"));
    const std::u16string zip = folder.Write(u"package.docx", PackageZip());
    namespace fs = std::filesystem;
    // Takes the write permission from all three groups, as one remaining bit could leave the file
    // writable for the user who runs the test.
    for (const char* name : {"notes.txt", "package.docx"}) {
        fs::permissions(folder.Path() / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    if (platform::IsWritableFile(text)) GTEST_SKIP() << "this user may write read-only files (root)";
    // One reader serves both files, so the ZIP archive is also proof that a failed Open does not
    // keep the next one from working.
    ArchiveReader reader;
    // The gzip path asks for write access, so a read-only file that is not a ZIP archive fails ...
    EXPECT_FALSE(reader.Open(text));
    EXPECT_EQ(reader.LastError(), kNotDetermined);
    // ... while the ZIP library needs read access only.
    ASSERT_TRUE(reader.Open(zip));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    EXPECT_EQ(reader.GetEntryCount(), 4);
}

TEST(ArchiveReader, PlainFileOpensAsOneEntry) {
    ScratchFolder folder;
    const Bytes text = ToBytes("Just some text, not an archive.\n");
    const Bytes zip = PackageZip();
    // Cuts off the last 22 bytes, the length of a ZIP end record without a comment. The local
    // headers and the central directory are all still there, but without the end record nothing
    // points to the directory.
    const Bytes damaged(zip.begin(), zip.end() - 22);
    const struct {
        const char* what;
        Bytes file;
        Bytes entry;
    } cases[] = {
        {"plain text", text, text},
        {"gzip-compressed text", testing_files::Gzip(text), text},
        // minizip rejects a damaged directory; the file then opens through the gzip reader.
        {"ZIP without its end record", damaged, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = folder.Write(u"file.docx", c.file);
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(path)) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(reader.Type(), ArchiveType::Gzip);
        EXPECT_EQ(reader.GetEntryCount(), 1);
        // A gzip stream has one entry, and any index gets it: -7 and 1000 give the same bytes as
        // 0. This differs from ZIP, where an index outside the directory fails.
        for (const int index : {0, 1, -7, 1000}) {
            SCOPED_TRACE(index);
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            int isFile = 0;
            std::u16string name;
            ASSERT_TRUE(reader.GetEntry(index, &data, &size, &isFile, &name));
            EXPECT_EQ(Bytes(data, data + size), c.entry);
            EXPECT_EQ(isFile, 1);
            EXPECT_EQ(name, u"unknown");
            std::uint32_t infoSize = 0;
            std::u16string infoName;
            ASSERT_TRUE(reader.GetEntryInfo(index, &infoSize, &infoName));
            EXPECT_EQ(infoSize, size);
            EXPECT_EQ(infoName, u"unknown");
        }
        reader.Close();
        // Closed, the stream is gone; the type stays.
        EXPECT_EQ(reader.Type(), ArchiveType::Gzip);
        EXPECT_FALSE(Fetch(reader, 0).ok);
        EXPECT_EQ(reader.LastError(), kStreamFailed);
    }
}

// The same tar is opened plain and gzip-compressed, and both must come out as Tar with the same
// entries. In the stream, the headers lie at 0, 512 and 1536: the folder has no data, "alpha"
// fills one padded block, and the third entry's 1024 bytes end at 3072, where the zero block
// stands.
TEST(ArchiveReader, TarAndGzippedTarOpenAsTar) {
    Bytes tar;
    AppendTarEntry(&tar, "docs/", {}, '5');
    AppendTarEntry(&tar, "docs/a.txt", ToBytes("alpha"));
    AppendTarEntry(&tar, "docs/b.bin", Pattern(1024));  // a multiple of 512: no padding
    tar.resize(tar.size() + 512, 0);                    // end-of-archive block
    // This header is valid in itself but lies behind the zero block. The expected count of 3 shows
    // that counting stops at the first block that is no valid header instead of searching on.
    AppendTarEntry(&tar, "after-the-end.txt", ToBytes("not counted"));
    tar.resize(tar.size() + 1024, 0);

    ScratchFolder folder;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {{"tar", tar}, {"tar.gz", testing_files::Gzip(tar)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"archive.tar", c.file)));
        EXPECT_EQ(reader.Type(), ArchiveType::Tar);
        EXPECT_EQ(reader.GetEntryCount(), 3);
        const struct {
            int index;
            const char16_t* name;
            Bytes data;
            int isFile;
        } entries[] = {{-1, u"docs/", {}, 0},
                       {0, u"docs/", {}, 0},
                       {1, u"docs/a.txt", ToBytes("alpha"), 1},
                       {2, u"docs/b.bin", Pattern(1024), 1}};
        for (const auto& e : entries) {
            SCOPED_TRACE(e.index);
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            int isFile = -1;
            std::u16string name;
            ASSERT_TRUE(reader.GetEntry(e.index, &data, &size, &isFile, &name));
            EXPECT_EQ(Bytes(data, data + size), e.data);
            EXPECT_EQ(isFile, e.isFile);
            EXPECT_EQ(name, e.name);
            // Differs from the sizes of all entries here. For the folder, whose size is 0, it
            // shows that the call really writes the value.
            std::uint32_t infoSize = 99;
            std::u16string infoName;
            ASSERT_TRUE(reader.GetEntryInfo(e.index, &infoSize, &infoName));
            EXPECT_EQ(infoSize, e.data.size());
            EXPECT_EQ(infoName, e.name);
        }
        // The end block is the wanted header and fails the test: false, and no text.
        EXPECT_FALSE(Fetch(reader, 3).ok);
        EXPECT_EQ(reader.LastError(), u"");
        reader.Close();
        // After Close the reader still has the type Tar, so the count fails with the text for a
        // stream without data and not with "Archive not opened".
        EXPECT_EQ(reader.GetEntryCount(), -1);
        EXPECT_EQ(reader.LastError(), kNoData);
    }
}

// A tar entry whose size field reaches past the end of the stream is listed with the size it
// declares, but its data is refused, as a ZIP entry's that is shorter than declared. The stream
// begins with the ZIP signature, so the scan takes it for a document.
TEST(ArchiveReader, TarEntryRunningPastTheEndIsRefused) {
    const std::string name = std::string("PK\x03\x04", 4) + "image.png";
    // The declared size is chosen against 32-bit arithmetic: 512 bytes of header plus 0xFFFFFE00
    // is exactly 2^32, which would wrap to 0 and seem to lie inside the stream. In fact the stream
    // ends after 512 + 1609 = 2121 bytes.
    Bytes tar = testing_files::TarHeader(name, 0xFFFFFE00u);
    // Deliberately not a multiple of 512 and added without padding. In the second half, an entry
    // declared with 1609 bytes ends exactly where the file does and must still be handed out, so
    // the check has to look at the data and not at the filled-up block.
    const Bytes data = Pattern(1609);
    tar.insert(tar.end(), data.begin(), data.end());
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ScratchFolder folder;
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"cut.docx", compressed ? testing_files::Gzip(tar) : tar)));
        ASSERT_EQ(reader.Type(), ArchiveType::Tar);
        EXPECT_EQ(reader.GetEntryCount(), 1);
        std::uint32_t size = 0;
        std::u16string listed;
        ASSERT_TRUE(reader.GetEntryInfo(0, &size, &listed));
        EXPECT_EQ(size, 0xFFFFFE00u);
        EXPECT_EQ(listed, platform::AnsiToWide(name));
        EXPECT_FALSE(Fetch(reader, 0).ok);
        EXPECT_EQ(reader.LastError(), kPastEnd);
    }
    // One byte short of its declared size is refused too; the exact size is handed out.
    for (const std::size_t declared : {std::size_t{1610}, std::size_t{1609}}) {
        SCOPED_TRACE(declared);
        Bytes exact = testing_files::TarHeader("a.png", declared);
        exact.insert(exact.end(), data.begin(), data.end());
        ScratchFolder folder;
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"exact.tar", exact)));
        EXPECT_EQ(Fetch(reader, 0).ok, declared == data.size());
    }
}

TEST(ArchiveReader, TarWithDamagedHeader) {
    Bytes tar;
    AppendTarEntry(&tar, "a.txt", ToBytes("a"));
    AppendTarEntry(&tar, "b.txt", ToBytes("b"));
    AppendTarEntry(&tar, "c.txt", ToBytes("c"));
    tar.resize(tar.size() + 1024, 0);
    // Each of these entries takes 1024 bytes, a 512-byte header and one byte of data filled up to
    // 512, so the second header starts at 1024. The checksum field begins 148 bytes into a header.
    tar[1024 + 148] ^= 1;  // checksum of the second header
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"damaged.tar", tar)));
    EXPECT_EQ(reader.GetEntryCount(), 1);
    // The third header is intact, but the way to it leads over the damaged second one. This gives
    // a text, unlike an index that lands directly on a block that is no header, as the zero block
    // in the test above.
    EXPECT_FALSE(Fetch(reader, 2).ok);
    EXPECT_EQ(reader.LastError(), u"Invalid file position (zipfldr.dll)!");
    EXPECT_TRUE(Fetch(reader, 0).ok);
}

// An entry without bytes is a success, not a failure. Since Fetch sets terminated only for a
// non-null pointer, the reader must hand out a buffer here too, with the zero byte at data[0].
TEST(ArchiveReader, ZeroSizeEntries) {
    ZipBuilder zip;
    zip.AddFile("stored.txt", {}, Method::kStored);
    zip.AddFile("deflated.txt", {}, Method::kDeflated);
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"empty-entries.zip", zip.Finish())));
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        const Fetched fetched = Fetch(reader, index);
        ASSERT_TRUE(fetched.ok) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(fetched.size, 0u);
        EXPECT_TRUE(fetched.terminated);
    }
}

// Tries the first index behind the last entry, a negative one, and one far outside. The values 77
// and "kept" show that a failed GetEntryInfo does not touch its outputs.
TEST(ArchiveReader, IndexOutsideTheDirectory) {
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"package.docx", PackageZip())));
    const int count = reader.GetEntryCount();
    for (const int index : {count, -1, count + 1000}) {
        SCOPED_TRACE(index);
        std::uint32_t size = 77;
        std::u16string name = u"kept";
        EXPECT_FALSE(reader.GetEntryInfo(index, &size, &name));
        EXPECT_EQ(reader.LastError(), kNoItem);
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(name, u"kept");
        EXPECT_FALSE(Fetch(reader, index).ok);
        EXPECT_EQ(reader.LastError(), kNoEntry);
    }
    ExpectEntryReadable(reader, 3, PackageParts()[3].data);
}

// Pins down the texts for a reader that has not opened anything: GetEntryInfo has a different one
// from the other two calls. Each check follows its call directly, because the next failure
// replaces the text.
TEST(ArchiveReader, NothingOpened) {
    ArchiveReader reader;
    EXPECT_EQ(reader.Type(), ArchiveType::None);
    EXPECT_EQ(reader.LastError(), u"");
    EXPECT_EQ(reader.GetEntryCount(), -1);
    EXPECT_EQ(reader.LastError(), u"Archive not opened");
    std::uint32_t size = 0;
    std::u16string name;
    EXPECT_FALSE(reader.GetEntryInfo(0, &size, &name));
    EXPECT_EQ(reader.LastError(), u"Archive not opened via zipfldr.dll");
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), u"Archive not opened");
    reader.Close();
    EXPECT_EQ(reader.LastError(), u"");
}

TEST(ArchiveReader, CloseAndOpenAgain) {
    ScratchFolder folder;
    const std::u16string package = folder.Write(u"package.docx", PackageZip());
    ZipBuilder other;
    other.AddFile("only.txt", ToBytes("the other document"));
    const std::u16string otherPath = folder.Write(u"other.zip", other.Finish());
    const std::u16string text = folder.Write(u"text.txt", ToBytes("text"));

    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(package));
    // The fetch makes the reader build its index of the directory and an entry buffer before
    // Close. The next document has a single entry, so an index left over from this one, with its
    // four entries, would give wrong answers there.
    ExpectEntryReadable(reader, 2, PackageParts()[2].data);
    reader.Close();
    // A ZIP reader without its handle fails without a text.
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    EXPECT_EQ(reader.GetEntryCount(), -1);
    std::uint32_t size = 0;
    std::u16string name;
    EXPECT_FALSE(reader.GetEntryInfo(0, &size, &name));
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), u"");

    ASSERT_TRUE(reader.Open(otherPath));
    EXPECT_EQ(reader.GetEntryCount(), 1);
    ExpectEntryReadable(reader, 0, ToBytes("the other document"));
    // Opening the next document without Close releases the previous one.
    ASSERT_TRUE(reader.Open(text));
    EXPECT_EQ(reader.Type(), ArchiveType::Gzip);
    ASSERT_TRUE(reader.Open(package));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    EXPECT_EQ(reader.GetEntryCount(), 4);
    // A failed Open leaves the type as it was.
    EXPECT_FALSE(reader.Open(testing_files::ToProgramPath(folder.Path() / "missing.zip")));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    // The failed Open has released the package that was open before, so there is no count any more
    // even though the type still says Zip.
    EXPECT_EQ(reader.GetEntryCount(), -1);
}

// A file the caller has already opened and read from (as the scan reads the signature) is read
// from its start; a file that turns out to be no ZIP archive is opened again by the other readers.
TEST(ArchiveReader, OpensAFileAlreadyOpenAndRead) {
    ScratchFolder folder;
    ZipBuilder large;
    // Beyond one read window, so that the directory is not read from the file's first bytes.
    large.AddFile("big.bin", Pattern(200000), Method::kStored);
    large.AddFile("small.xml", ToBytes("<small/>"), Method::kDeflated);
    const std::u16string largePath = folder.Write(u"large.zip", large.Finish());
    const Bytes notZip = ToBytes(std::string("PK\x03\x04 but nothing of a ZIP archive follows"));
    struct Case {
        const char* label;
        std::u16string path;
        ArchiveType type;
        std::vector<Bytes> entries;
    };
    std::vector<Bytes> packageEntries;
    for (const auto& part : PackageParts()) packageEntries.push_back(part.data);
    const std::vector<Case> cases = {
        {"small zip", folder.Write(u"package.docx", PackageZip()), ArchiveType::Zip, packageEntries},
        {"large zip", largePath, ArchiveType::Zip, {Pattern(200000), ToBytes("<small/>")}},
        {"signature only", folder.Write(u"fake.docx", notZip), ArchiveType::Gzip, {notZip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(c.path);
        ASSERT_TRUE(file);
        std::uint8_t head[4] = {};
        // Moves the read pointer to 4. The reader must set its own position before reading instead
        // of going on from where the caller stopped.
        ASSERT_EQ(file->Read(head, sizeof head), 4);
        ArchiveReader reader;
        // The reader takes the file over, so the test must not use file afterwards. For the case
        // that is no ZIP archive the reader closes it and opens c.path again, which is why the
        // path is passed along with the file.
        ASSERT_TRUE(reader.Open(c.path, std::move(file))) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(reader.Type(), c.type);
        ASSERT_EQ(reader.GetEntryCount(), static_cast<int>(c.entries.size()));
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            std::uint32_t size = 0;
            std::u16string name;
            EXPECT_TRUE(reader.GetEntryInfo(static_cast<int>(i), &size, &name));
            EXPECT_EQ(size, c.entries[i].size());
            const Fetched fetched = Fetch(reader, static_cast<int>(i));
            ASSERT_TRUE(fetched.ok) << platform::Utf16ToUtf8(reader.LastError());
            EXPECT_EQ(fetched.bytes, c.entries[i]);
        }
        reader.Close();
    }
    // Without a file the path is opened as by Open(path).
    ArchiveReader reader;
    EXPECT_FALSE(reader.Open(testing_files::ToProgramPath(folder.Path() / "missing.zip"), nullptr));
    EXPECT_EQ(reader.LastError(), kNotDetermined);
    ASSERT_TRUE(reader.Open(cases[0].path, nullptr));
    EXPECT_EQ(reader.GetEntryCount(), static_cast<int>(packageEntries.size()));
}

// Cut at every length, an archive gives a clean failure or a clean open, never wrong bytes.
TEST(ArchiveReader, TruncatedZipAtEveryLength) {
    ZipBuilder zip;
    zip.AddFile("a.xml", ToBytes(std::string(200, 'a')), Method::kDeflated);
    zip.AddFile("b.bin", Pattern(100), Method::kStored);
    zip.AddFile("c/", {}, Method::kStored);
    const Bytes full = zip.Finish();
    const std::vector<Bytes> entries = {ToBytes(std::string(200, 'a')), Pattern(100), {}};
    ScratchFolder folder;
    ArchiveReader reader;
    // Runs up to and including the full length, so the undamaged archive goes through the same
    // checks as the cut ones, and length 0 covers the empty file. One reader serves all lengths,
    // which also tests that nothing stays behind from one to the next.
    for (std::size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const std::u16string path = folder.Write(u"cut.zip", cut);
        if (!reader.Open(path)) {
            EXPECT_NE(reader.LastError(), u"");
            reader.Close();
            continue;
        }
        // A cut archive that is no longer recognised as ZIP passes through the gzip reader
        // unchanged. The single entry must then be exactly the bytes of the cut file.
        if (reader.Type() == ArchiveType::Gzip) {
            const Fetched fetched = Fetch(reader, 0);
            ASSERT_TRUE(fetched.ok);
            EXPECT_EQ(fetched.bytes, cut);
        } else {
            ASSERT_EQ(reader.Type(), ArchiveType::Zip);
            const int count = reader.GetEntryCount();
            EXPECT_GE(count, 0);
            // Goes one index past the count, so the failure behind the last entry is tested at
            // every length too, including the case of a count of 0.
            for (int i = 0; i < count + 1; ++i) {
                std::uint32_t size = 0;
                std::u16string name;
                const bool listed = reader.GetEntryInfo(i, &size, &name);
                const Fetched fetched = Fetch(reader, i);
                if (fetched.ok) {
                    ASSERT_TRUE(listed);
                    // An ASSERT and not an EXPECT, because the next line uses i as an index into
                    // the three expected contents.
                    ASSERT_LT(i, 3);
                    EXPECT_EQ(fetched.bytes, entries[static_cast<std::size_t>(i)]);
                    EXPECT_TRUE(fetched.terminated);
                } else {
                    EXPECT_NE(reader.LastError(), u"");
                }
            }
        }
        reader.Close();
    }
    ASSERT_TRUE(reader.Open(folder.Write(u"full.zip", full)));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    EXPECT_EQ(reader.GetEntryCount(), 3);
}

// Every byte of the central directory and end record damaged in turn: each open, listing and fetch
// ends cleanly, and whatever is handed out is the entry's true content (the CRC guards it).
TEST(ArchiveReader, DamagedDirectoryByteByByte) {
    ZipBuilder zip;
    zip.AddFile("a.xml", ToBytes(std::string(200, 'a')), Method::kDeflated);
    zip.AddFile("b.bin", Pattern(100), Method::kStored);
    zip.AddFile("c/", {}, Method::kStored);
    // Taken before Finish, when only the local headers and data have been written. The central
    // directory starts here, so the loop below damages the directory and the end record and leaves
    // the entry data alone.
    const std::uint64_t directoryStart = zip.Size();
    const Bytes full = zip.Finish();
    const std::vector<Bytes> entries = {ToBytes(std::string(200, 'a')), Pattern(100), {}};
    ScratchFolder folder;
    ArchiveReader reader;
    for (std::size_t at = directoryStart; at < full.size(); ++at) {
        // The three masks change the lowest bit, the highest bit and all bits. A byte 0x03 becomes
        // 0x02, 0x83 and 0xFC, which gives small and large errors in sizes, offsets and lengths.
        for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int{flip});
            Bytes damaged = full;
            damaged[at] ^= flip;
            if (!reader.Open(folder.Write(u"damaged.zip", damaged))) {
                EXPECT_NE(reader.LastError(), u"");
                continue;
            }
            if (reader.Type() != ArchiveType::Zip) continue;
            const int count = reader.GetEntryCount();
            for (int i = 0; i < count && i < 64; ++i) {
                std::uint32_t size = 0;
                std::u16string name;
                // The result is not checked, since a damaged record may rightly fail to be listed.
                // The call is here so that listing runs on the damaged directory before the fetch
                // does.
                reader.GetEntryInfo(i, &size, &name);
                const Fetched fetched = Fetch(reader, i);
                if (!fetched.ok) {
                    EXPECT_NE(reader.LastError(), u"");
                    continue;
                }
                ASSERT_LT(i, 3);
                EXPECT_EQ(fetched.bytes, entries[static_cast<std::size_t>(i)]);
                EXPECT_TRUE(fetched.terminated);
            }
            reader.Close();
        }
    }
}

// An entry declaring 0xFFFFFFFF bytes asks for 0xFFFFFFFF + 10 bytes, not for 9 after a 32-bit wrap.
TEST(ArchiveReader, DeclaredSizeDoesNotWrap) {
    ZipBuilder zip;
    ZipBuilder::Entry huge;
    huge.name = "huge.bin";
    huge.method = 8;
    huge.uncompressedSize = 0xFFFFFFFFu;
    // Enough compressed bytes for deflate to be able to declare that size.
    const Bytes payload((0xFFFFFFFFu - 1024) / 1032 + 1, 0);
    // The formula gives 4161790 bytes. Times 1032, plus 1024, that allows 4294968304 bytes, just
    // above the declared 4294967295, while one byte less would fall 23 short and the entry would
    // be refused for an impossible size. Only an entry that passes that check gets as far as the
    // memory limit.
    huge.compressedSize = payload.size();
    zip.AddLocalRaw(&huge, payload);
    zip.AddCentral(huge);
    zip.AddFile("small.txt", ToBytes("small"));
    ScratchFolder folder;
    ArchiveReader reader;
    // A request for 9 bytes, the result of a 32-bit wrap, would fit into 64 MiB and the allocation
    // would succeed. The real request does not fit, so the "not enough memory" text below tells
    // the two apart, and the test does not need gigabytes.
    reader.SetEntryMemoryLimit(64u << 20);
    ASSERT_TRUE(reader.Open(folder.Write(u"huge.zip", zip.Finish())));
    std::uint32_t size = 0;
    std::u16string name;
    ASSERT_TRUE(reader.GetEntryInfo(0, &size, &name));
    EXPECT_EQ(size, 0xFFFFFFFFu);
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), kNoMemory);
    ExpectEntryReadable(reader, 1, ToBytes("small"));
}

// The entry needs 2097152 bytes and the limit is 1048576, so the allocation is refused without
// straining the machine. The limit can be changed while a document is open and counts from the
// next GetEntry: once it is raised, the entry that failed before is read.
TEST(ArchiveReader, AllocationFailureLeavesReaderUsable) {
    const Bytes zeros(2u << 20, 0);
    ZipBuilder zip;
    zip.AddFile("zeros.bin", zeros, Method::kDeflated);
    zip.AddFile("small.txt", ToBytes("small"));
    ScratchFolder folder;
    ArchiveReader reader;
    reader.SetEntryMemoryLimit(1u << 20);
    ASSERT_TRUE(reader.Open(folder.Write(u"zeros.zip", zip.Finish())));
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), kNoMemory);
    ExpectEntryReadable(reader, 1, ToBytes("small"));
    // The limit is exactly the data plus its 10 bytes of slack.
    reader.SetEntryMemoryLimit(zeros.size() + 10);
    ExpectEntryReadable(reader, 0, zeros);
}

// Stored data has its declared size; deflate cannot expand by more than 1032:1 (plus a little).
TEST(ArchiveReader, ImpossibleSizesAreRefusedBeforeAllocating) {
    const struct {
        const char* what;
        std::uint16_t method;
        std::uint64_t compressed;
        std::uint64_t uncompressed;
        // Whether the two sizes fit each other. The bound for deflate is compressed * 1032 + 1024:
        // 100 bytes allow 104224, so 104225 is refused, and 0 bytes allow 1024, so 1025 is
        // refused. Stored data must have two equal sizes.
        bool possible;
    } cases[] = {
        {"stored, larger than its data", 0, 10, 11, false},
        {"stored, smaller than its data", 0, 11, 10, false},
        {"deflated, beyond 1032:1", 8, 100, 1032 * 100 + 1025, false},
        {"deflated from nothing", 8, 0, 1025, false},
        {"deflated, exactly at the bound", 8, 100, 1032 * 100 + 1024, true},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder zip;
        ZipBuilder::Entry entry;
        entry.name = "entry.bin";
        entry.method = c.method;
        entry.compressedSize = c.compressed;
        entry.uncompressedSize = c.uncompressed;
        // The data is only filler with the right length. For that reason the entry at the bound
        // fails as well, but later and with another text, which is what the branch on c.possible
        // tells apart.
        zip.AddLocalRaw(&entry, Bytes(c.compressed, 0x55));
        zip.AddCentral(entry);
        zip.AddFile("small.txt", ToBytes("small"));
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"sizes.zip", zip.Finish())));
        EXPECT_FALSE(Fetch(reader, 0).ok);
        if (c.possible) {
            EXPECT_NE(reader.LastError(), kImpossibleSize);
            EXPECT_NE(reader.LastError(), u"");
        } else {
            EXPECT_EQ(reader.LastError(), kImpossibleSize);
        }
        ExpectEntryReadable(reader, 1, ToBytes("small"));
    }
}

// The counterpart to the test above: long runs of zeros are what deflate shrinks best, close to
// its limit of 1032:1. A bound set too tight would refuse this genuine entry.
TEST(ArchiveReader, HighlyCompressedEntryIsRead) {
    const Bytes zeros(1u << 20, 0);
    ZipBuilder zip;
    zip.AddFile("zeros.bin", zeros, Method::kDeflated);
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"zeros.zip", zip.Finish())));
    ExpectEntryReadable(reader, 0, zeros);
}

TEST(ArchiveReader, EntryPastTheEndOfTheFile) {
    ZipBuilder zip;
    zip.AddFile("small.txt", ToBytes("small"));
    ZipBuilder::Entry entry;
    entry.name = "cut.bin";
    // The sizes agree with each other, so the check for impossible sizes lets the entry pass. It
    // is also the last one in the file: its claimed 100000 bytes run over the end and not over
    // another entry's header, which would be reported as an overlap.
    entry.compressedSize = entry.uncompressedSize = 100000;
    zip.AddLocalRaw(&entry, Pattern(50));
    zip.AddCentral(entry);
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"past-end.zip", zip.Finish())));
    EXPECT_FALSE(Fetch(reader, 1).ok);
    EXPECT_EQ(reader.LastError(), kPastEnd);
    ExpectEntryReadable(reader, 0, ToBytes("small"));
}

// A claimed data span that covers the next entry's header makes both overlap, whatever the claim.
TEST(ArchiveReader, DataSpanOverTheNextHeaderIsAnOverlap) {
    ZipBuilder zip;
    ZipBuilder::Entry entry;
    entry.name = "long.bin";
    entry.compressedSize = entry.uncompressedSize = 60;  // its data is 50 bytes
    zip.AddLocalRaw(&entry, Pattern(50));
    zip.AddCentral(entry);
    zip.AddFile("next.txt", ToBytes("the next entry"));
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"long.zip", zip.Finish())));
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(Fetch(reader, index).ok);
        EXPECT_EQ(reader.LastError(), kOverlap);
    }
}

TEST(ArchiveReader, ShortEntryIsRefused) {
    const Bytes data = ToBytes("ten bytes!");
    ZipBuilder zip;
    ZipBuilder::Entry entry;
    entry.name = "short.txt";
    entry.method = 8;
    entry.crc = testing_files::Crc32(data);
    const Bytes payload = testing_files::Deflate(data);
    entry.compressedSize = payload.size();
    // Twenty bytes are possible for this amount of compressed data, and the checksum is the right
    // one for the ten bytes that come out. The length is the only thing wrong, so the expected
    // text can come from no other check.
    entry.uncompressedSize = 20;  // the stream ends after 10
    zip.AddLocalRaw(&entry, payload);
    zip.AddCentral(entry);
    zip.AddFile("small.txt", ToBytes("small"));
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"short.zip", zip.Finish())));
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), kShort);
    ExpectEntryReadable(reader, 1, ToBytes("small"));
}

// One bit of the checksum is wrong while method, sizes and place are right. The empty entry
// matters because the CRC-32 of no bytes is 0 and the record says 0x00010000: the comparison has
// to be made even when there was nothing to read.
TEST(ArchiveReader, ChecksumMismatchIsRefused) {
    const struct {
        const char* what;
        Bytes data;
        Method method;
    } cases[] = {
        {"stored", Pattern(300), Method::kStored},
        {"deflated", ToBytes(std::string(500, 'x')), Method::kDeflated},
        {"empty", {}, Method::kStored},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder zip;
        ZipBuilder::Entry entry;
        entry.name = "entry.bin";
        entry.method = c.method == Method::kDeflated ? 8 : 0;
        entry.crc = testing_files::Crc32(c.data) ^ 0x00010000u;
        const Bytes payload = c.method == Method::kDeflated ? testing_files::Deflate(c.data) : c.data;
        entry.compressedSize = payload.size();
        entry.uncompressedSize = c.data.size();
        zip.AddLocalRaw(&entry, payload);
        zip.AddCentral(entry);
        zip.AddFile("small.txt", ToBytes("small"));
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"crc.zip", zip.Finish())));
        EXPECT_FALSE(Fetch(reader, 0).ok);
        EXPECT_EQ(reader.LastError(), kChecksum);
        ExpectEntryReadable(reader, 1, ToBytes("small"));
    }
}

// The checksum and both sizes match the bytes as they lie in the file. A reader that ignored the
// method or the encryption bit and treated the data as stored would pass its own checks and hand
// out wrong content, so the refusal must come from the method and flags themselves.
TEST(ArchiveReader, UnsupportedEntriesAreRefused) {
    const struct {
        const char* what;
        std::uint16_t method;
        std::uint16_t flags;
    } cases[] = {
        // minizip is built without bzip2 and would hand out the compressed bytes.
        {"bzip2", 12, 0},
        {"encrypted", 0, 1},
        {"unknown method", 99, 0},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes payload = Pattern(40);
        ZipBuilder zip;
        ZipBuilder::Entry entry;
        entry.name = "entry.bin";
        entry.method = c.method;
        entry.flags = c.flags;
        entry.crc = testing_files::Crc32(payload);
        entry.compressedSize = entry.uncompressedSize = payload.size();
        zip.AddLocalRaw(&entry, payload);
        zip.AddCentral(entry);
        zip.AddFile("small.txt", ToBytes("small"));
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"method.zip", zip.Finish())));
        EXPECT_FALSE(Fetch(reader, 0).ok);
        EXPECT_EQ(reader.LastError(), kUnsupported);
        ExpectEntryReadable(reader, 1, ToBytes("small"));
    }
}

// Overlapping entries reuse one piece of compressed data for several entries: the zip bomb that
// expands a small file many times over. The directory still lists them.
TEST(ArchiveReader, EntriesSharingALocalHeaderAreRefused) {
    ZipBuilder zip;
    const ZipBuilder::Entry first = zip.AddLocal("a.xml", ToBytes(std::string(400, 'a')), Method::kDeflated);
    zip.AddCentral(first);
    // The copy keeps the offset of the local header, so the two central records lead to the same
    // data. The archive has three records in its directory but only two local headers.
    ZipBuilder::Entry twin = first;
    twin.name = "b.xml";  // same length: minizip compares it with the local header's
    zip.AddCentral(twin);
    zip.AddFile("small.txt", ToBytes("small"));
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"twins.zip", zip.Finish())));
    ASSERT_EQ(reader.GetEntryCount(), 3);
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        std::uint32_t size = 0;
        std::u16string name;
        EXPECT_TRUE(reader.GetEntryInfo(index, &size, &name));
        EXPECT_EQ(size, 400u);
        EXPECT_FALSE(Fetch(reader, index).ok);
        EXPECT_EQ(reader.LastError(), kOverlap);
    }
    ExpectEntryReadable(reader, 2, ToBytes("small"));
}

TEST(ArchiveReader, EntryInsideAnotherEntrysDataIsRefused) {
    // The outer entry's stored data is the inner entry's local header and data.
    ZipBuilder inner;
    const Bytes innerData = ToBytes(std::string(300, 'i'));
    ZipBuilder::Entry innerEntry = inner.AddLocal("inner.xml", innerData, Method::kDeflated);
    Bytes innerBytes = inner.Finish();
    innerBytes.resize(inner.Size());  // just the local header and data

    ZipBuilder zip;
    ZipBuilder::Entry outer;
    outer.name = "outer.xml";
    outer.crc = testing_files::Crc32(innerBytes);
    outer.compressedSize = outer.uncompressedSize = innerBytes.size();
    zip.AddLocalRaw(&outer, innerBytes);
    // A local header is 30 fixed bytes followed by the name, so with the nine characters of
    // "outer.xml" the outer entry's data begins 39 bytes after its header. That is where the inner
    // local header lies, and the inner record points at a header that is valid in itself.
    innerEntry.localHeaderOffset = outer.localHeaderOffset + 30 + outer.name.size();
    zip.AddCentral(outer);
    zip.AddCentral(innerEntry);
    zip.AddFile("small.txt", ToBytes("small"));
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"nested.zip", zip.Finish())));
    ASSERT_EQ(reader.GetEntryCount(), 3);
    // Both are refused, although each one alone would be readable: the outer entry contains a
    // foreign header, and the inner one begins before the outer one ends.
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        std::uint32_t size = 0;
        std::u16string name;
        EXPECT_TRUE(reader.GetEntryInfo(index, &size, &name));
        EXPECT_FALSE(Fetch(reader, index).ok);
        EXPECT_EQ(reader.LastError(), kOverlap);
    }
    ExpectEntryReadable(reader, 2, ToBytes("small"));
}

TEST(ArchiveReader, DataDescriptorsAndAdjacentEntriesAreRead) {
    ZipBuilder zip;
    std::vector<Bytes> contents;
    for (int i = 0; i < 12; ++i) {
        // Entries 0, 3, 6 and 9 are empty, the others have 7 to 77 bytes. Empty entries put
        // neighbouring headers as close together as they can be, where an overlap test that is off
        // by one would refuse good entries.
        const Bytes data =
            i % 3 == 0 ? Bytes{} : Pattern(static_cast<std::size_t>(i * 7), static_cast<std::uint32_t>(i));
        contents.push_back(data);
        // Bit 3: sizes and CRC follow the data in a descriptor; the central record has them.
        ZipBuilder::Entry entry =
            zip.AddLocal("part" + std::to_string(i), data, i % 2 == 0 ? Method::kDeflated : Method::kStored, 0x0008);
        Bytes descriptor = {0x50, 0x4B, 0x07, 0x08};
        // After the signature come the checksum and the two sizes, four bytes each with the lowest
        // byte first: a size of 7 is written as 7, 0, 0, 0. The 16 bytes lie between the end of
        // the data and the next header and belong to no entry's data, so they must not count as an
        // overlap.
        for (const std::uint64_t value : {std::uint64_t{entry.crc}, entry.compressedSize, entry.uncompressedSize}) {
            for (int k = 0; k < 4; ++k) descriptor.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        }
        zip.AppendBytes(descriptor);
        zip.AddCentral(entry);
    }
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"descriptors.zip", zip.Finish())));
    ASSERT_EQ(reader.GetEntryCount(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ExpectEntryReadable(reader, i, contents[static_cast<std::size_t>(i)]);
    }
}

// A self-extractor's stub in front, with offsets not adjusted: minizip reads the archive after it,
// and the overlap test must place the entries where minizip does.
TEST(ArchiveReader, ArchiveBehindAStub) {
    const Bytes stub = Pattern(777, 9);
    ZipBuilder zip;
    zip.AppendBytes(stub);
    zip.AddFile("one.txt", ToBytes("first entry"));
    zip.AddFile("two.xml", ToBytes(std::string(1000, 't')), Method::kDeflated);
    ScratchFolder folder;
    ArchiveReader reader;
    // The stub's 777 bytes are not included in the offsets. The first local header lies at 777 in
    // the file while the directory gives 0, so the reader has to work out the difference and add
    // it to each offset.
    ASSERT_TRUE(reader.Open(folder.Write(u"stub.exe", zip.Finish(false, stub.size()))));
    EXPECT_EQ(reader.Type(), ArchiveType::Zip);
    ASSERT_EQ(reader.GetEntryCount(), 2);
    ExpectEntryReadable(reader, 1, ToBytes(std::string(1000, 't')));
    ExpectEntryReadable(reader, 0, ToBytes("first entry"));

    ZipBuilder twins;
    twins.AppendBytes(stub);
    const ZipBuilder::Entry first = twins.AddLocal("a.txt", ToBytes("shared"));
    twins.AddCentral(first);
    ZipBuilder::Entry second = first;
    second.name = "b.txt";
    twins.AddCentral(second);
    ASSERT_TRUE(reader.Open(folder.Write(u"stub-twins.exe", twins.Finish(false, stub.size()))));
    // The overlap test must also work when offsets are shifted by the stub. Both records lead to
    // the one local header, so the second is refused as it would be without a stub.
    EXPECT_FALSE(Fetch(reader, 1).ok);
    EXPECT_EQ(reader.LastError(), kOverlap);
}

// Mixes two entries in ZIP64 form with a plain one under a ZIP64 end record, because a reader has
// to decide for each record where its sizes are.
TEST(ArchiveReader, Zip64ArchiveIsRead) {
    ZipBuilder zip;
    zip.AddCentral(zip.AddLocal("first.bin", Pattern(5000), Method::kStored, 0, true));
    zip.AddCentral(zip.AddLocal("second.xml", ToBytes(std::string(4000, 's')), Method::kDeflated, 0, true));
    zip.AddFile("plain.txt", ToBytes("plain"));
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"zip64.zip", zip.Finish(true))));
    ASSERT_EQ(reader.GetEntryCount(), 3);
    std::uint32_t size = 0;
    std::u16string name;
    ASSERT_TRUE(reader.GetEntryInfo(0, &size, &name));
    // The real size is expected, not the 0xFFFFFFFF that a ZIP64 record can have in its 32-bit
    // field.
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(name, u"first.bin");
    ExpectEntryReadable(reader, 0, Pattern(5000));
    ExpectEntryReadable(reader, 1, ToBytes(std::string(4000, 's')));
    ExpectEntryReadable(reader, 2, ToBytes("plain"));
}

// The end records are searched from the end of the file: a ZIP64 locator signature in the archive
// comment that does not lead to a ZIP64 end record is passed over for the plain end record, as
// minizip does, and the entries are placed where minizip places them.
TEST(ArchiveReader, LocatorSignatureInTheComment) {
    ZipBuilder zip;
    zip.AddFile("one.txt", ToBytes(std::string(300, 'o')));
    zip.AddFile("two.xml", ToBytes(std::string(2000, 't')), Method::kDeflated);
    Bytes bytes = zip.Finish();
    // Comment: text, a locator signature whose total-disks field is 0 (minizip wants 1), text.
    Bytes comment = ToBytes("made by hand ");
    const Bytes locator = {'P', 'K', 6, 7};
    comment.insert(comment.end(), locator.begin(), locator.end());
    // Completes the false locator to its full 20 bytes, four for the signature and 16 of zeros, so
    // that it is refused for its content and not for being cut off.
    comment.resize(comment.size() + 16, 0);
    const Bytes tail = ToBytes(" end of comment");
    comment.insert(comment.end(), tail.begin(), tail.end());
    // The end record still has no comment here, so it is the last 22 bytes. Its bytes 20 and 21
    // give the comment length, low byte first. The comment has 13 + 4 + 16 + 15 = 48 bytes, which
    // fits into the low byte and leaves the high one 0.
    const std::size_t end = bytes.size() - 22;
    bytes[end + 20] = static_cast<std::uint8_t>(comment.size());
    bytes[end + 21] = 0;
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"comment.zip", bytes)));
    ASSERT_EQ(reader.Type(), ArchiveType::Zip);
    ASSERT_EQ(reader.GetEntryCount(), 2);
    ExpectEntryReadable(reader, 1, ToBytes(std::string(2000, 't')));
    ExpectEntryReadable(reader, 0, ToBytes(std::string(300, 'o')));
}

TEST(ArchiveReader, EntryNames) {
    // Names past 259 characters, one with U+1F600 (4 bytes in UTF-8, a surrogate pair in UTF-16) at
    // UTF-16 positions 258 and 259, and one as long as the name field can be.
    const std::string longName = std::string(300, 'n') + ".png";
    const std::string straddling = std::string(258, 'e') + "\xF0\x9F\x98\x80" + ".png";
    const std::string longest(0xFFFF, 'x');
    const struct {
        const char* what;
        std::string raw;
        std::uint16_t flags;
        // For names without the UTF-8 flag the expected text is computed with AnsiToWide, as the
        // result depends on the code page of the machine that runs the test.
        std::u16string expected;
    } cases[] = {
        {"UTF-8 flag", "caf\xC3\xA9/\xD7\xA9.png", 0x0800, u"caf\u00E9/\u05E9.png"},
        {"code page", "caf\xC3\xA9/\xE9.png", 0, platform::AnsiToWide("caf\xC3\xA9/\xE9.png")},
        {"zero byte ends the name", std::string("name.png\0tail", 13), 0, u"name.png"},
        {"300 characters", longName, 0, std::u16string(300, u'n') + u".png"},
        {"pair past 258 characters", straddling, 0x0800, std::u16string(258, u'e') + u"\U0001F600.png"},
        {"65535 bytes, UTF-8", longest, 0x0800, std::u16string(0xFFFF, u'x')},
        {"65535 bytes, code page", longest.substr(1) + "\xE9", 0, std::u16string(0xFFFE, u'x') + platform::AnsiToWide("\xE9")},
    };
    ZipBuilder zip;
    // Each entry's content is the label of its case. The fetch below thus shows that the bytes
    // belong to the name, which matters after names of up to 65535 bytes that a wrong length would
    // step over incorrectly.
    for (const auto& c : cases) zip.AddFile(c.raw, ToBytes(c.what), Method::kStored, c.flags);
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"names.zip", zip.Finish())));
    ASSERT_EQ(reader.GetEntryCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::uint32_t size = 0;
        std::u16string name;
        ASSERT_TRUE(reader.GetEntryInfo(static_cast<int>(i), &size, &name));
        EXPECT_EQ(name, cases[i].expected);
        const Fetched fetched = Fetch(reader, static_cast<int>(i));
        ASSERT_TRUE(fetched.ok);
        EXPECT_EQ(fetched.name, cases[i].expected);
        EXPECT_EQ(fetched.bytes, ToBytes(cases[i].what));
    }
    // The flag decides: the same bytes read differently with and without it.
    EXPECT_NE(platform::AnsiToWide("caf\xC3\xA9"), u"caf\u00E9");
}

// The path reaches the file system as UTF-16: a name outside the ANSI code page opens. Windows'
// best-fit conversion would turn U+FF02 into a quotation mark, which no file name may hold.
TEST(ArchiveReader, PathsOutsideTheCodePage) {
    ScratchFolder folder;
    const std::u16string names[] = {u"\u05D7\u05D9\u05E9\u05D5\u05D1.docx", u"quote\uFF02mark.docx"};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(platform::Utf16ToUtf8(name));
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(name, PackageZip()))) << platform::Utf16ToUtf8(reader.LastError());
        EXPECT_EQ(reader.Type(), ArchiveType::Zip);
        EXPECT_EQ(reader.GetEntryCount(), 4);
        ExpectEntryReadable(reader, 3, PackageParts()[3].data);
        // The plain file takes the other way to the file system: the gzip reader opens the path
        // itself. Both ways must keep the name in UTF-16.
        ASSERT_TRUE(reader.Open(folder.Write(u"text " + name, ToBytes("plain"))));
        EXPECT_EQ(reader.Type(), ArchiveType::Gzip);
        EXPECT_EQ(Fetch(reader, 0).bytes, ToBytes("plain"));
    }
}

// What ExtractEntry handed on: the pieces' count, the largest, and the bytes' CRC and length.
class RecordingSink final : public EntrySink {
public:
    // Counts and hashes a piece before deciding on it, so a refused piece is included in pieces
    // and total. The checksum is carried from piece to piece, starting at 0, and ends as that of
    // the whole entry however it was divided.
    bool Write(const std::uint8_t* data, std::size_t length) override {
        ++pieces;
        largest = std::max(largest, length);
        total += length;
        crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
        if (keep) bytes.insert(bytes.end(), data, data + length);
        return refuseAfter < 0 || pieces <= refuseAfter;
    }
    int pieces = 0;
    std::size_t largest = 0;
    std::uint64_t total = 0;
    std::uint32_t crc = 0;
    // Off unless a test asks for the bytes: the large entry has 300 MiB, for which the checksum
    // and the length are enough.
    bool keep = false;
    Bytes bytes;
    // A negative value accepts everything. With 0 the first piece is refused, because pieces is
    // already 1 when it is compared.
    int refuseAfter = -1;  // the piece after this many is refused
};

// The CRC-32 of a file, read in pieces.
std::uint32_t FileCrc(const std::filesystem::path& path, std::uint64_t* size) {
    // If the file cannot be opened the result is 0 and size is not touched, so the caller has to
    // set size beforehand.
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return 0;
    std::vector<std::uint8_t> piece(1u << 20);
    std::uint32_t crc = 0;
    *size = 0;
    for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;) {
        crc = static_cast<std::uint32_t>(crc32(crc, piece.data(), static_cast<uInt>(got)));
        *size += got;
    }
    std::fclose(file);
    return crc;
}

// An archive with one entry of 300 MiB (a block of 4 KiB repeated, deflated to a small fraction)
// and a small one after it.
struct LargeArchive {
    Bytes bytes;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

LargeArchive MakeLargeArchive(std::uint32_t crcFlip = 0) {
    // 300 * 256 repeats of 4096 bytes are 314572800 bytes, or 300 MiB, more than the 256 MiB
    // GetEntry accepts. The archive itself stays small, as only the deflated form is built.
    const testing_files::RepeatedEntry repeated = testing_files::DeflateRepeated(Pattern(4096, 3), 300 * 256);
    ZipBuilder zip;
    ZipBuilder::Entry entry;
    entry.name = "word/media/video1.mp4";
    entry.method = 8;
    // A non-zero crcFlip makes the record disagree with the data, while the crc returned below
    // remains that of the real content.
    entry.crc = repeated.crc ^ crcFlip;
    entry.compressedSize = repeated.deflated.size();
    entry.uncompressedSize = repeated.size;
    zip.AddLocalRaw(&entry, repeated.deflated);
    zip.AddCentral(entry);
    zip.AddFile("small.txt", ToBytes("small"));
    return {zip.Finish(), repeated.crc, repeated.size};
}

// An entry larger than GetEntry takes into memory goes through ExtractEntry in pieces of the chunk
// size, and into a file through ExtractTo, with the reader's buffers bounded whatever its size.
TEST(ArchiveReader, LargeEntryIsExtractedInBoundedPieces) {
    const LargeArchive archive = MakeLargeArchive();
    ASSERT_GT(archive.size, kMaxEntryInMemory);
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"large.zip", archive.bytes);
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(Fetch(reader, 0).ok);
    EXPECT_EQ(reader.LastError(), kNoMemory);

    reader.SetExtractChunkSize(64u << 10);
    RecordingSink sink;
    ASSERT_TRUE(reader.ExtractEntry(0, sink)) << platform::Utf16ToUtf8(reader.LastError());
    EXPECT_EQ(sink.total, archive.size);
    EXPECT_EQ(sink.crc, archive.crc);
    EXPECT_EQ(sink.largest, 64u << 10);
    // 314572800 bytes in pieces of 65536 are 4800, which is 300 * 16. The exact number means that
    // every piece is full, so the reader collects inflated bytes up to the chunk size before it
    // calls the sink.
    EXPECT_EQ(sink.pieces, 300 * 16);
    // Less than 1 MiB held at once for an entry of 300 MiB: the buffers follow the chunk size and
    // not the entry. Further down the same is checked with the default chunk of 1 MiB and a bound
    // of four chunks.
    EXPECT_LT(reader.LastExtractionPeak(), 1u << 20);

    reader.SetExtractChunkSize(kDefaultExtractChunk);
    const std::filesystem::path target = folder.Path() / "video1.mp4";
    ASSERT_EQ(reader.ExtractTo(0, platform::Utf8ToUtf16(target.string()), platform::CreateMode::kNew),
              ExtractStatus::kWritten)
        << platform::Utf16ToUtf8(reader.LastError());
    EXPECT_LT(reader.LastExtractionPeak(), 4u * kDefaultExtractChunk);
    std::uint64_t written = 0;
    EXPECT_EQ(FileCrc(target, &written), archive.crc);
    EXPECT_EQ(written, archive.size);
    // The name is taken now: nothing is written over it.
    EXPECT_EQ(reader.ExtractTo(1, platform::Utf8ToUtf16(target.string()), platform::CreateMode::kNew),
              ExtractStatus::kExists);
    ExpectEntryReadable(reader, 1, ToBytes("small"));
}

// The CRC is known only after the last piece: the pieces have gone to the sink, the extraction
// still fails, and ExtractTo leaves no file.
TEST(ArchiveReader, ChecksumFailureAtTheEndOfAStreamedEntryLeavesNoFile) {
    const struct {
        const char* what;
        Method method;
    } cases[] = {{"stored", Method::kStored}, {"deflated", Method::kDeflated}};
    ScratchFolder folder;
    const Bytes data = Pattern(1u << 20, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder zip;
        ZipBuilder::Entry entry;
        entry.name = "word/media/image1.png";
        entry.method = c.method == Method::kDeflated ? 8 : 0;
        entry.crc = testing_files::Crc32(data) ^ 0x80000000u;
        const Bytes payload = c.method == Method::kDeflated ? testing_files::Deflate(data) : data;
        entry.compressedSize = payload.size();
        entry.uncompressedSize = data.size();
        zip.AddLocalRaw(&entry, payload);
        zip.AddCentral(entry);
        zip.AddFile("small.txt", ToBytes("small"));
        ArchiveReader reader;
        ASSERT_TRUE(reader.Open(folder.Write(u"crc.zip", zip.Finish())));
        reader.SetExtractChunkSize(64u << 10);
        RecordingSink sink;
        EXPECT_FALSE(reader.ExtractEntry(0, sink));
        EXPECT_EQ(reader.LastError(), kChecksum);
        // All bytes have reached the sink although the extraction fails. A sink must therefore
        // treat what it has received as provisional until ExtractEntry returns true.
        EXPECT_EQ(sink.total, data.size());
        EXPECT_GT(sink.pieces, 1);

        // Both modes use the same target name, and so does the next case. A file left behind would
        // also show as kExists in the next attempt with kNew.
        for (const platform::CreateMode mode : {platform::CreateMode::kNew, platform::CreateMode::kReplace}) {
            const std::filesystem::path target = folder.Path() / "image1.png";
            EXPECT_EQ(reader.ExtractTo(0, platform::Utf8ToUtf16(target.string()), mode), ExtractStatus::kReadFailed);
            EXPECT_EQ(reader.LastError(), kChecksum);
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        ExpectEntryReadable(reader, 1, ToBytes("small"));
    }
}

// The same bytes whatever way they leave the reader, for every entry of a package; a sink that
// refuses a piece stops the extraction without a text of the reader's.
TEST(ArchiveReader, ExtractEntryGivesTheBytesGetEntryGives) {
    ScratchFolder folder;
    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(folder.Write(u"package.zip", PackageZip())));
    const std::vector<PackagePart> parts = PackageParts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        RecordingSink sink;
        sink.keep = true;
        ASSERT_TRUE(reader.ExtractEntry(static_cast<int>(i), sink));
        EXPECT_EQ(sink.bytes, parts[i].data);
        EXPECT_EQ(Fetch(reader, static_cast<int>(i)).bytes, parts[i].data);
    }
    reader.Close();
    RecordingSink refusing;
    refusing.refuseAfter = 0;
    reader.SetExtractChunkSize(0);  // the smallest piece, 64 KiB
    // With pieces of 65536 bytes this entry would take four, so a count of 1 shows that the
    // extraction stopped at the refusal.
    const Bytes big = Pattern(200000, 9);
    ZipBuilder zip;
    zip.AddFile("big.bin", big, Method::kDeflated);
    ASSERT_TRUE(reader.Open(folder.Write(u"big.zip", zip.Finish())));
    EXPECT_FALSE(reader.ExtractEntry(0, refusing));
    EXPECT_EQ(refusing.pieces, 1);
    // The reader adds no text when the sink refuses, so a caller can tell this from an entry that
    // cannot be read. The fetch that follows shows that the stopped extraction leaves the entry
    // readable from its start.
    EXPECT_EQ(reader.LastError(), u"");
    ExpectEntryReadable(reader, 0, big);
}

}  // namespace
}  // namespace archive
