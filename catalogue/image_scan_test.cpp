#include "catalogue/image_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"
#include "catalogue/item_tables.h"
#include "catalogue/test_documents.h"
#include "filters/patterns.h"
#include "platform/content_type.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace {

using catalogue::ImageItem;
using catalogue_tests::ZipBytes;
using catalogue_tests::ZipEntry;
using testing_files::Bytes;
using testing_files::ScratchFolder;

// The clock the counter is seeded from: std::time and std::chrono's system clock may disagree by a
// second near its turn (glibc reads time() from the coarse clock).
std::int64_t NowSeconds() { return platform::CurrentTimeSeconds(); }

// Read before any test runs, so before the process-wide temporary-name counter is seeded.
const std::int64_t kStartSeconds = NowSeconds();

using testing_files::Narrow;

// A scan context over its own tables, with the temp image folder in a scratch folder and the
// filters open.
class ScanTest : public testing::Test {
protected:
    void SetUp() override {
        filters::SetFilterPatterns({}, {});
        catalogue::SetTempImageFolder(Folder() + u"\\img\\");
    }
    void TearDown() override { filters::SetFilterPatterns({}, {}); }

    std::u16string Folder() const { return testing_files::ToProgramPath(scratch_.Path()); }
    std::u16string Write(std::u16string_view name, const Bytes& bytes) const { return scratch_.Write(name, bytes); }
    std::u16string Document(std::u16string_view name, const std::vector<ZipEntry>& entries) const {
        return Write(name, ZipBytes(entries));
    }
    // Takes the intake lock that ScanDocument requires. The result is true for skipped files as
    // well, so a test has to look at the tables to learn what happened.
    void Scan(std::u16string_view path) {
        const std::lock_guard lock(catalogue::IntakeLock());
        EXPECT_TRUE(scanner_.ScanDocument(path));
    }
    // The items in key order.
    std::vector<ImageItem> Items() {
        // GetRow reads the row copies and not the scanned records, so they must be rebuilt first;
        // otherwise the rows would be empty or left from an earlier call. Rows follow the key
        // order of the item map.
        tables_.RefreshList(false);
        std::vector<ImageItem> items;
        for (int row = 0; row < tables_.RowCount(); ++row) items.push_back(*tables_.GetRow(row));
        return items;
    }

    ScratchFolder scratch_;
    catalogue::ItemTables tables_;
    // Declared after tables_ because it keeps a reference to them: members are built in this order
    // and destroyed in reverse.
    catalogue::Scanner scanner_{tables_};
};

// The number N of a temporary name "ttt N.<ext>", or -1 when the name has another form.
std::int64_t TempNumber(const std::u16string& tempName, std::u16string_view ext) {
    const std::u16string suffix = u"." + std::u16string(ext);
    if (!tempName.starts_with(u"ttt ") || !tempName.ends_with(suffix)) return -1;
    // For "ttt 17.png" the suffix is ".png", so 10 - 4 - 4 = 2 characters from position 4 give
    // "17". The subtraction cannot wrap: the prefix holds no ".", so prefix and suffix cannot
    // overlap.
    const std::u16string digits = tempName.substr(4, tempName.size() - 4 - suffix.size());
    // Any number of 18 digits fits in 64 signed bits, so the loop below cannot overflow.
    if (digits.empty() || digits.size() > 18) return -1;
    std::int64_t number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

TEST(LooksLikeZip, WantsTheFourSignatureBytes) {
    const ScratchFolder scratch;
    struct Case {
        std::u16string name;
        Bytes bytes;
        bool zip;
    };
    // Only the first four bytes count: the bare signature passes although no archive follows it,
    // while three bytes, or a file that starts with an end record (50 4B 05 06), do not.
    const Case cases[] = {
        {u"doc.docx", ZipBytes({{"a.png", "x"}}), true},
        {u"exact.docx", {0x50, 0x4B, 0x03, 0x04}, true},
        {u"short.docx", {0x50, 0x4B, 0x03}, false},
        {u"empty.docx", {}, false},
        {u"end-record.zip", {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0}, false},
        {u"text.docx", testing_files::ToBytes("PK is not enough"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(catalogue::LooksLikeZip(scratch.Write(c.name, c.bytes)), c.zip);
    }
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    // A folder and a missing file must give a plain false, whether the open itself fails or no
    // bytes can be read.
    EXPECT_FALSE(catalogue::LooksLikeZip(folder));
    EXPECT_FALSE(catalogue::LooksLikeZip(folder + u"\\missing.docx"));
}

TEST_F(ScanTest, SkipsFilesThatAreNotDocuments) {
    // Each of these is turned away at the signature check, before the document filter is asked or
    // the archive reader opened. The status text is set earlier still, which is why it names them
    // all.
    const std::vector<std::u16string> paths = {
        Write(u"x.docx", testing_files::ToBytes("<w:document/> not a zip")),
        Write(u"y.docx", {0x50, 0x4B, 0x03}),
        Folder() + u"\\missing.docx",
        Folder(),
    };
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(Narrow(path));
        Scan(path);
        EXPECT_EQ(catalogue::CurrentStatusText(), path);  // the status names every file offered
        EXPECT_EQ(tables_.ItemCount(), 0u);
    }
}

TEST_F(ScanTest, DocumentFilterDecidesWhichZipFilesAreDocuments) {
    const std::u16string zip = Document(u"pictures.zip", {{"a.png", "x"}});
    const std::u16string docx = Document(u"pictures.docx", {{"a.png", "x"}});
    ASSERT_TRUE(filters::SetFilterPatterns({u"*.docx"}, {}));
    Scan(zip);
    EXPECT_EQ(tables_.ItemCount(), 0u);
    Scan(docx);
    EXPECT_EQ(tables_.ItemCount(), 1u);
}

TEST_F(ScanTest, ScansDocumentsOfOneTo999EntriesOnly) {
    struct Case {
        int entries;
        std::size_t items;
    };
    for (const Case c : {Case{1, 1}, Case{999, 999}, Case{1000, 0}}) {
        SCOPED_TRACE(c.entries);
        std::vector<ZipEntry> entries;
        for (int i = 0; i < c.entries; ++i) entries.push_back({"word/media/image" + std::to_string(i) + ".png", "x"});
        catalogue::ItemTables tables;
        catalogue::Scanner scanner(tables);
        std::vector<std::u16string> warnings;
        scanner.SetWarningSink([&](std::u16string_view text) { warnings.emplace_back(text); });
        const std::lock_guard lock(catalogue::IntakeLock());
        const std::u16string path =
            Document(u"doc" + platform::AsciiToUtf16(std::to_string(c.entries)) + u".docx", entries);
        scanner.ScanDocument(path);
        EXPECT_EQ(tables.ItemCount(), c.items);
        // The document left out says so, once, by name.
        std::vector<std::u16string> expected;
        if (c.items == 0) expected.push_back(path + u" (1000 entries)<<Too Many Entries<<\n");
        EXPECT_EQ(warnings, expected);
    }
}

// A stream that is no ZIP archive but begins with its signature is read as tar (or gzip) by the
// fallback, which takes the "\" the walk puts into paths like the ZIP reading does.
TEST_F(ScanTest, ListsTarDocumentsByPathsWithBackslashes) {
    const std::string name = std::string("PK\x03\x04", 4) + "image.png";
    Bytes tar = testing_files::TarHeader(name, 3);
    tar.resize(1024 + 1024, 0);
    std::u16string path = Write(u"deck.docx", tar);
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    Scan(path);
    const std::vector<ImageItem> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entryName, platform::AnsiToWide(name));
    EXPECT_EQ(items[0].documentPath, path);
}

TEST_F(ScanTest, ListsImagesWithNamesPast259Characters) {
    const std::string name = "word/media/" + std::string(300, 'N') + ".png";
    Scan(Document(u"long.docx", {{name, "a"}, {"word/media/" + std::string(250, 'x') + ".jpeg", "b"}}));
    const std::vector<ImageItem> items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].entryName, platform::Utf8ToUtf16(name));
    EXPECT_TRUE(items[0].key.ends_with(u"/" + std::u16string(300, u'n') + u".png"));
    EXPECT_TRUE(items[0].tempName.ends_with(u".png"));
    EXPECT_TRUE(items[1].tempName.ends_with(u".jpeg"));
}

TEST_F(ScanTest, KeyIsLowerCasedPathAndNameAndTempNameCarriesTheCounter) {
    std::filesystem::create_directories(scratch_.Path() / "Docs");
    const std::u16string path = Document(u"Docs/A.docx", {{"[Content_Types].xml", "<Types/>"},
                                                         {"word/media/image1.PNG", "12345"},
                                                         {"word/media/image2.png", "6"}});
    const std::int64_t before = NowSeconds();
    Scan(path);
    ASSERT_EQ(tables_.ItemCount(), 2u);

    // Built the way the scan does it: lower-cased path, one backslash, lower-cased entry name,
    // whose own slashes stay as they are.
    const std::u16string key = platform::LowerCase(path) + u"\\word/media/image1.png";
    // Makes sure the path really had a capital letter to lower, so the key comparison also covers
    // the folder part.
    ASSERT_NE(key.find(u"docs"), std::u16string::npos);
    const std::optional<ImageItem> item = tables_.FindItem(key);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->key, key);
    EXPECT_EQ(item->entryName, u"word/media/image1.PNG");
    EXPECT_EQ(item->documentPath, path);
    EXPECT_EQ(item->size, 5);
    // The index counts all archive entries, not just images: the XML part at 0 is skipped and this
    // picture is 1. GetItemFile later uses it to fetch the entry.
    EXPECT_EQ(item->entryIndex, 1);
    // The scan leaves this field and the next two at their defaults; they are filled in later, on
    // the row copies.
    EXPECT_EQ(item->imageId, -1);
    EXPECT_TRUE(item->extractedPath.empty());
    EXPECT_TRUE(item->rowKey.empty());
    EXPECT_EQ(item->tempPath, catalogue::TempImageFolder() + item->tempName);

    // The extension comes from the lower-cased key; the number from the counter, seeded with the
    // time in seconds and then counting up by one per item in entry order.
    const std::int64_t number = TempNumber(item->tempName, u"png");
    ASSERT_NE(number, -1) << Narrow(item->tempName);
    EXPECT_GE(number, kStartSeconds);
    // The margin leaves room for numbers handed out by tests that ran earlier in this process,
    // since each item moves the counter ahead of its seed by one.
    EXPECT_LT(number, before + 10'000'000);
    const std::optional<ImageItem> second = tables_.FindItem(platform::LowerCase(path) + u"\\word/media/image2.png");
    ASSERT_TRUE(second.has_value());
    // Exactly one higher, because the scan draws a number only after an entry has passed the type
    // and image filters.
    EXPECT_EQ(TempNumber(second->tempName, u"png"), number + 1);
}

TEST_F(ScanTest, NamesDifferingInCaseMakeOneItemAndTheLaterWins) {
    Scan(Document(u"case.docx", {{"word/media/Image1.png", "aa"}, {"word/media/image1.PNG", "bbbb"}}));
    const std::vector<ImageItem> items = Items();
    // Both names lower-case to the same key, so the second entry overwrites the fields of the
    // first one's record.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entryName, u"word/media/image1.PNG");
    EXPECT_EQ(items[0].entryIndex, 1);
    EXPECT_EQ(items[0].size, 4);
}

TEST_F(ScanTest, ScanningADocumentAgainUpdatesItsItemsWithNewTempNames) {
    const std::u16string path =
        Document(u"again.docx", {{"word/media/image1.png", "a"}, {"word/media/image2.jpeg", "bb"}});
    Scan(path);
    // These are copies, so the second scan cannot change them.
    const std::vector<ImageItem> first = Items();
    Scan(path);
    const std::vector<ImageItem> second = Items();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second[i].key, first[i].key);
        // The counter never goes back: if the first scan drew n and n + 1, the second draws n + 2
        // and n + 3 for the same keys.
        EXPECT_NE(second[i].tempName, first[i].tempName);
        EXPECT_EQ(second[i].tempPath, catalogue::TempImageFolder() + second[i].tempName);
    }
}

TEST_F(ScanTest, ImageFilterLeavesOutImagesItDoesNotMatch) {
    ASSERT_TRUE(filters::SetFilterPatterns({}, {u"*.png"}));
    Scan(Document(u"filter.docx", {{"word/media/image1.png", "a"}, {"word/media/image2.jpeg", "b"}}));
    const std::vector<ImageItem> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entryName, u"word/media/image1.png");
}

// The hook after a document sees it still open, once per document with image items, after its items
// are in the table; a document without any is not handed over.
TEST_F(ScanTest, HookAfterADocumentGetsItOpenOnceItsItemsAreRecorded) {
    struct Call {
        std::u16string path;
        int entries = 0;
        std::size_t itemsThen = 0;
        std::vector<std::uint8_t> firstImage;
    };
    std::vector<Call> calls;
    scanner_.SetAfterDocument([&](std::u16string_view path, archive::ArchiveReader& reader) {
        Call call{std::u16string(path), reader.GetEntryCount(), tables_.ItemCount(), {}};
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        int isFile = 0;
        std::u16string name;
        if (reader.GetEntry(1, &data, &size, &isFile, &name)) call.firstImage.assign(data, data + size);
        calls.push_back(std::move(call));
    });
    const std::u16string pictures =
        Document(u"pictures.docx", {{"word/document.xml", "<w/>"}, {"word/media/image1.png", "png!"}});
    const std::u16string text = Document(u"text.docx", {{"word/document.xml", "<w/>"}});
    Scan(pictures);
    Scan(text);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, pictures);
    EXPECT_EQ(calls[0].entries, 2);
    EXPECT_EQ(calls[0].itemsThen, 1u);
    EXPECT_EQ(calls[0].firstImage, (std::vector<std::uint8_t>{'p', 'n', 'g', '!'}));
}

TEST_F(ScanTest, ListsOnlyEntriesWithAnImageType) {
    Scan(Document(u"types.docx", {{"[Content_Types].xml", "<Types/>"},
                                  {"customXml/item1.xml", "<a/>"},
                                  {"word/document.xml", "<w/>"},
                                  {"word/media/noextension", "x"},
                                  {"word/media/image1.emf", "e"},
                                  {"word/media/image2.wdp", "w"},
                                  {"word/media/image3.gif", "g"}}));
    std::vector<std::u16string> names;
    for (const ImageItem& item : Items()) names.push_back(item.entryName);
    const std::vector<std::u16string> expected = {u"word/media/image1.emf", u"word/media/image2.wdp",
                                                  u"word/media/image3.gif"};
    // Items come in key order, which here matches the archive order. The name without a "." is
    // looked up as ".", which has no image type.
    EXPECT_EQ(names, expected);
}

TEST_F(ScanTest, ReadsOnlyTheDirectory) {
    // Declared deflated, but the bytes are no deflate stream: listing it must not inflate it, and
    // its size is the one the directory declares.
    ZipEntry broken{"word/media/image1.png", "not deflate data", true, 5'000'000};
    Scan(Document(u"directory.docx", {broken}));
    const std::vector<ImageItem> items = Items();
    ASSERT_EQ(items.size(), 1u);
    // The declared size, not the 16 bytes given as content.
    EXPECT_EQ(items[0].size, 5'000'000);
}

TEST_F(ScanTest, SkipsEntriesWhoseInformationCannotBeRead) {
    // The end record claims a third entry the directory does not hold: the reader cannot describe
    // it, and the two it can describe are still listed.
    Bytes bytes = ZipBytes({{"word/media/image1.png", "a"}, {"word/media/image2.png", "b"}});
    // A ZIP end record without a comment is 22 bytes long, so it starts that far from the end; the
    // next line checks its first signature byte.
    const std::size_t end = bytes.size() - 22;
    ASSERT_EQ(bytes[end], 0x50);
    // Both counts are 16-bit little-endian, so changing the low byte turns 2 into 3.
    bytes[end + 8] = 3;   // entries on this disk
    bytes[end + 10] = 3;  // entries in all
    Scan(Write(u"claims3.docx", bytes));
    EXPECT_EQ(tables_.ItemCount(), 2u);
}

TEST(MimeType, ComesFromTheRegistryOrTheTableOfImageTypes) {
    struct Case {
        std::u16string name;
        std::u16string ext;
        std::u16string table;  // the built-in type, used when the registry has none
    };
    // The extension is everything after the last ".", even when that "." is in a folder name:
    // "dir.png/image" gives ".png/image", which matches no image type. Mixed-case rows show that
    // the table ignores case.
    const Case cases[] = {
        {u"a.png", u".png", u"image/png"},
        {u"word/media/image1.PNG", u".PNG", u"image/png"},
        {u"a.jpeg", u".jpeg", u"image/jpeg"},
        {u"a.jpg", u".jpg", u"image/jpeg"},
        {u"a.jpe", u".jpe", u"image/jpeg"},
        {u"a.jfif", u".jfif", u"image/jpeg"},
        {u"a.gif", u".gif", u"image/gif"},
        {u"a.bmp", u".bmp", u"image/bmp"},
        {u"a.dib", u".dib", u"image/bmp"},
        {u"a.tiff", u".tiff", u"image/tiff"},
        {u"a.tif", u".tif", u"image/tiff"},
        {u"a.emf", u".emf", u"image/x-emf"},
        {u"a.Wmf", u".Wmf", u"image/x-wmf"},
        {u"a.ico", u".ico", u"image/x-icon"},
        {u"a.svg", u".svg", u"image/svg+xml"},
        {u"a.wdp", u".wdp", u"image/vnd.ms-photo"},
        {u"a.JXR", u".JXR", u"image/vnd.ms-photo"},
        {u"a.webp", u".webp", u"image/webp"},
        {u"a.b.zqx", u".zqx", u"application/unknown"},
        {u"media/noextension", u".", u"application/unknown"},
        {u"dir.png/image", u".png/image", u"application/unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        std::u16string registry;
        // Asks the registry just as the lookup does, so the expectation holds on machines with
        // different registries or none.
        const std::u16string expected = platform::RegistryContentType(c.ext, &registry) ? registry : c.table;
        EXPECT_EQ(catalogue::LookUpMimeType(c.ext), expected);
        EXPECT_EQ(catalogue::MimeTypeOf(c.name), expected);
        EXPECT_EQ(catalogue::MimeTypeOf(c.name), expected);  // now from the cache
    }
    // Documents with metafiles list them on every system, also where the registry lacks the type.
    EXPECT_TRUE(catalogue::MimeTypeOf(u"image1.emf").starts_with(u"image"));
    EXPECT_TRUE(catalogue::MimeTypeOf(u"image1.wmf").starts_with(u"image"));
    // An image type here would make the scan list XML parts as pictures.
    EXPECT_FALSE(catalogue::MimeTypeOf(u"customXml/item1.xml").starts_with(u"image"));
}

TEST(TempNameCounter, IsSeededOnceFromTheClockAndCountsUp) {
    int clockCalls = 0;
    catalogue::TempNameCounter counter([&] {
        ++clockCalls;
        return std::int64_t{1'700'000'000};
    });
    // Construction must not read the clock; the first Next does, while the value is still 0.
    EXPECT_EQ(clockCalls, 0);
    EXPECT_EQ(counter.Next(), 1'700'000'000);
    // The clock gives the same time on each call, so a higher number can only come from counting.
    EXPECT_EQ(counter.Next(), 1'700'000'001);
    EXPECT_EQ(counter.Next(), 1'700'000'002);
    EXPECT_EQ(clockCalls, 1);
}

TEST(StatusText, IsReplacedAsAWhole) {
    // Different letters and lengths, so a text put together from both would equal neither.
    const std::u16string a(300, u'a');
    const std::u16string b(5000, u'b');
    // Set before the writer starts, since the reader may look first and would count a text left by
    // another test as mixed.
    catalogue::SetStatusText(a);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Even rounds write b and odd ones a; the last, 19999, is odd, hence the final comparison
        // with a.
        for (int i = 0; i < 20000; ++i) catalogue::SetStatusText(i % 2 ? a : b);
        done = true;
    });
    int mixed = 0;
    while (!done) {
        const std::u16string text = catalogue::CurrentStatusText();
        if (text != a && text != b) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(catalogue::CurrentStatusText(), a);
}

}  // namespace
