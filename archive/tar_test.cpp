/*
 * Checks the tar functions against archives built in memory, byte by byte, so no files on disk are
 * needed. The helpers stack up: a header block is filled and given its checksum, content and
 * padding follow it, and zero blocks close the archive. The tests then compare counts, entry
 * fields and result codes with values worked out by hand, from single fields up to whole walks. A
 * TarEntry points into the archive it was found in, so each test keeps that buffer alive and
 * unchanged while it looks at the entry.
 */
#include "archive/tar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "tests/test_files.h"

namespace archive {
namespace {

using testing_files::Bytes;
using namespace std::string_literals;

// Repeats the offset that tar.cpp keeps in its unnamed namespace, out of reach from here; the two
// must agree.
constexpr std::size_t kChecksumOffset = 148;

// The digit count is a minimum: shorter values get leading zeros, longer ones are not cut.
// Octal(10, 11) gives 00000000012.
std::string Octal(std::uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
    return text;
}

// Copies text into a header field and fills the rest of the field with zero bytes.
void PutField(std::uint8_t* block, std::size_t offset, std::size_t width, std::string_view text) {
    // Clearing first matters when a field is written again with shorter text, as the checksum
    // layouts are: no digit of the earlier text may stay behind.
    std::fill(block + offset, block + offset + width, std::uint8_t{0});
    // Text longer than the field is cut, so a 100-character name fills its field and leaves no
    // zero byte.
    std::copy_n(text.begin(), std::min(width, text.size()), block + offset);
}

// Works out the sum separately from TarHeaderValid. The checksum bytes count as 32 whatever they
// hold, so the result is the same before and after the checksum is written.
std::uint32_t ChecksumSum(const std::uint8_t* block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kTarBlockSize; ++i) {
        sum += (i >= kChecksumOffset && i < kChecksumOffset + 8) ? 32u : block[i];
    }
    return sum;
}

// A header block as tar writes it, with the size field given as raw text.
Bytes Header(std::string_view name, std::string_view sizeField, char type = '0') {
    Bytes block(kTarBlockSize, 0);
    PutField(block.data(), 0, 100, name);
    PutField(block.data(), 100, 8, "0000644");
    PutField(block.data(), 124, 12, sizeField);
    block[156] = static_cast<std::uint8_t>(type);
    PutField(block.data(), 257, 6, "ustar");
    // Written last, because the sum covers every other field. Six digits are enough: 512 bytes of
    // 255 add up to 130560, which is 377000 in octal. The s suffix keeps the zero byte in the
    // literal.
    PutField(block.data(), kChecksumOffset, 8, Octal(ChecksumSum(block.data()), 6) + "\0 "s);
    return block;
}

// The i / 256 term keeps the pattern from repeating every 256 bytes: with seed 1, bytes 0, 256 and
// 512 are 1, 2 and 3. Data taken from the wrong block therefore compares unequal.
Bytes Content(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
    return bytes;
}

void Append(Bytes& tar, const Bytes& bytes) { tar.insert(tar.end(), bytes.begin(), bytes.end()); }

// Appends a header, the content and its padding to a whole block.
void AppendEntry(Bytes& tar, std::string_view name, const Bytes& content, char type = '0') {
    Append(tar, Header(name, Octal(content.size(), 11), type));
    Append(tar, content);
    // For 700 bytes, 700 % 512 is 188, so 324 zero bytes follow. The outer remainder turns a
    // padding of 512 into 0 when the content is empty or already fills whole blocks.
    tar.resize(tar.size() + (kTarBlockSize - content.size() % kTarBlockSize) % kTarBlockSize, 0);
}

// Two zero blocks mark the end of a tar archive. The first one already stops a walk, since a zero
// block fails the checksum test.
void AppendEnd(Bytes& tar) { tar.resize(tar.size() + 2 * kTarBlockSize, 0); }

// Copies exactly `size` bytes, so a size that is too large shows up as an over-read or as a
// mismatch.
Bytes EntryBytes(const TarEntry& entry) { return Bytes(entry.data, entry.data + entry.size); }

TEST(ParseOctal, ReadsFieldsAsHeadersWriteThem) {
    struct Case {
        std::string field;  // exactly `width` bytes are handed over, in an allocation of that size
        std::uint32_t expected;
    };
    // The s suffix keeps zero bytes inside the literals. An octal escape takes three digits at
    // most, so the field with 17 and 7 is four bytes: 1, 7, zero, 7.
    const Case cases[] = {
        {"0000644\0"s, 0644},
        {"644"s, 0644},  // no zero byte: the end of the field ends the number
        {"   644 \0"s, 0644},
        {"\t\n\v\f\r 17"s, 017},
        {""s, 0},
        {"        "s, 0},
        {"\0\0\0\0"s, 0},
        {"17\0007"s, 017},  // stops at the zero byte
        {"7 7"s, 7},
        {"12x7"s, 012},
        {"89"s, 0},
        {"+17"s, 0},
        {"0000"s, 0},
        {"00000000000000000000017"s, 017},  // leading zeros are not significant digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.field));
        // For the empty field this is still a non-null pointer, so the 0 comes from the width and
        // not from the null check.
        auto field = std::make_unique<std::uint8_t[]>(c.field.size());
        std::copy(c.field.begin(), c.field.end(), field.get());
        EXPECT_EQ(ParseOctal(field.get(), c.field.size()), c.expected);
    }
    // The width is the limit even when digits follow in memory.
    const std::uint8_t digits[] = {'3', '7', '7', '7'};
    // Only 3 and 7 are read, giving 31; reading on would give 037777.
    EXPECT_EQ(ParseOctal(digits, 2), 037u);
    EXPECT_EQ(ParseOctal(digits, 0), 0u);
}

TEST(ParseOctal, SaturatesValuesOf32BitsOrMore) {
    // The 100 sevens stop in the 64-bit parser at the 22nd digit: 21 sevens make 2^63 - 1, too
    // large to shift by three more bits. That result is then cut to 32 bits like the others.
    const struct {
        std::string field;
        std::uint32_t expected;
    } cases[] = {
        {"37777777776", 0xFFFFFFFEu},          // 4 GiB - 2
        {"37777777777", 0xFFFFFFFFu},          // 4 GiB - 1
        {"40000000000", 0xFFFFFFFFu},          // 4 GiB
        {"77777777777", 0xFFFFFFFFu},          // 8 GiB - 1, the largest 11-digit size field
        {"777777777777", 0xFFFFFFFFu},         // 12 digits filling the size field
        {std::string(100, '7'), 0xFFFFFFFFu},  // beyond 64 bits as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ParseOctal(reinterpret_cast<const std::uint8_t*>(c.field.data()), c.field.size()), c.expected);
    }
}

TEST(TarHeaderValid, AcceptsTheChecksumLayoutsOfTarWriters) {
    Bytes block = Header("a.txt", Octal(10, 11));
    // The block already holds a checksum here, which does not change the sum.
    const std::string digits6 = Octal(ChecksumSum(block.data()), 6);
    const std::string digits7 = Octal(ChecksumSum(block.data()), 7);
    const std::string layouts[] = {
        digits6 + "\0 "s, digits6 + " \0"s, digits6 + "\0\0"s,      digits6 + "  "s, digits6 + " "s,
        digits7 + "\0"s,  digits7 + " "s,   " "s + digits6 + "\0"s, "  "s + digits6,
        digits6 + "\0X"s,  // bytes after the number do not matter: the sum counts them as spaces
    };
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(testing::PrintToString(layout));
        // Only the checksum field changes, so the stored number stays right in every layout.
        // Seven-character layouts get a zero as their eighth byte, and two blanks with six digits
        // leave no terminator, so the field's width ends the number.
        PutField(block.data(), kChecksumOffset, 8, layout);
        EXPECT_TRUE(TarHeaderValid(block.data()));
    }
}

TEST(TarHeaderValid, RejectsBlocksWhoseSumDiffers) {
    const Bytes good = Header("a.txt", Octal(10, 11));
    ASSERT_TRUE(TarHeaderValid(good.data()));

    const Bytes zeros(kTarBlockSize, 0);
    EXPECT_FALSE(TarHeaderValid(zeros.data())) << "the end-of-archive block sums to 256 against 0";

    Bytes changed = good;
    // Turns the x of a.txt into y, which raises the sum by one while the stored checksum stays.
    changed[3] ^= 0x01;
    EXPECT_FALSE(TarHeaderValid(changed.data()));

    Bytes offByOne = good;
    // The other direction: the bytes are intact and the stored number is one too high.
    PutField(offByOne.data(), kChecksumOffset, 8, Octal(ChecksumSum(good.data()) + 1, 6) + "\0 "s);
    EXPECT_FALSE(TarHeaderValid(offByOne.data()));

    Bytes blankChecksum = good;
    // A blank field reads as 0, which the sum of a block with content does not match.
    PutField(blankChecksum.data(), kChecksumOffset, 8, "        ");
    EXPECT_FALSE(TarHeaderValid(blankChecksum.data()));

    EXPECT_FALSE(TarHeaderValid(nullptr));
}

TEST(TarCount, CountsConsecutiveHeadersUpToTheFirstInvalidOne) {
    Bytes tar;
    AppendEntry(tar, "empty", {});
    AppendEntry(tar, "one", Content(1, 1));
    AppendEntry(tar, "block", Content(512, 2));
    AppendEntry(tar, "more", Content(1500, 3));
    // Copied before the end blocks are added, so that `tar` itself stays an archive without them.
    Bytes ended = tar;
    AppendEnd(ended);
    EXPECT_EQ(TarCount(ended.data(), ended.size()), 4u);
    // The last entry has 1500 bytes and 36 of padding, which ends exactly at the end of the data;
    // the walk stops there for lack of a further header.
    EXPECT_EQ(TarCount(tar.data(), tar.size()), 4u) << "an archive without its end blocks";

    // A damaged header ends the count even when valid headers follow it.
    Bytes damaged = tar;
    Bytes bad = Header("bad", Octal(0, 11));
    // Changes b to B after the checksum was computed, so the sum is 32 too low.
    bad[0] ^= 0x20;
    Append(damaged, bad);
    AppendEntry(damaged, "after", Content(3, 4));
    EXPECT_EQ(TarCount(damaged.data(), damaged.size()), 4u);

    EXPECT_EQ(TarCount(nullptr, 0), 0u);
    EXPECT_EQ(TarCount(ended.data(), 0), 0u);
}

TEST(TarFind, MovesOnByTheSizeFieldRoundedToWholeBlocks) {
    struct Case {
        std::string sizeField;
        std::uint32_t size;
        std::size_t nextHeader;
    };
    // Each nextHeader is 512 for the header plus the size rounded up to whole blocks: 513 bytes
    // take two blocks, so the next header is at 1536.
    const Case cases[] = {
        {Octal(0, 11), 0, 512},
        {Octal(1, 11), 1, 1024},  // 511 bytes of padding
        {Octal(511, 11), 511, 1024},
        {Octal(512, 11), 512, 1024},  // a whole block: no padding
        {Octal(513, 11), 513, 1536},
        {Octal(1024, 11), 1024, 1536},
        {"           ", 0, 512},  // all blanks: size 0, the next header follows at once
        {"\0"s, 0, 512},
        {"          1", 1, 1024},  // blanks before the digits
        {"   0001000 ", 512, 1024},
        {"\t1001", 513, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sizeField));
        Bytes tar = Header("first", c.sizeField);
        // Stands in for the first entry's data and padding. A block of 0xEE bytes fails the
        // checksum test, so a step that is too short finds no header.
        tar.resize(c.nextHeader, 0xEE);
        AppendEntry(tar, "second", Content(5, 9));
        AppendEnd(tar);

        EXPECT_EQ(TarCount(tar.data(), tar.size()), 2u);
        TarEntry first;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), 0, &first), TarFindResult::kFound);
        // The data pointer comes right after the header even when the size is 0.
        EXPECT_EQ(first.data, tar.data() + 512);
        EXPECT_EQ(first.size, c.size);
        TarEntry second;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), 1, &second), TarFindResult::kFound);
        EXPECT_EQ(second.name, u"second");
        EXPECT_EQ(second.data, tar.data() + c.nextHeader + 512);
        EXPECT_EQ(EntryBytes(second), Content(5, 9));
    }
}

TEST(TarFind, GivesTheEntryAtAnIndex) {
    Bytes tar;
    AppendEntry(tar, "docs/a.xml", Content(700, 1));
    AppendEntry(tar, "docs/", {}, '5');
    AppendEntry(tar, "plain", Content(3, 2), '\0');
    AppendEnd(tar);

    // An index below 0 takes no step in the walk, so -5 gives the same entry as 0.
    const struct {
        std::int32_t index;
        std::u16string name;
        Bytes content;
        bool isFile;
    } expected[] = {
        {-5, u"docs/a.xml", Content(700, 1), true},
        {0, u"docs/a.xml", Content(700, 1), true},
        {1, u"docs/", {}, false},
        {2, u"plain", Content(3, 2), true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        TarEntry entry;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), e.index, &entry), TarFindResult::kFound);
        EXPECT_EQ(entry.name, e.name);
        EXPECT_EQ(EntryBytes(entry), e.content);
        EXPECT_EQ(entry.isFile, e.isFile);
    }

    // Failures leave the entry as it was.
    TarEntry untouched;
    // A marker that shows whether a failed call wrote to the entry.
    untouched.name = u"before";
    // Three entries have indexes 0 to 2. Index 3 lands on the first end block, so the wanted
    // header is the bad one; from index 4 on, that same block lies before the wanted one.
    EXPECT_EQ(TarFind(tar.data(), tar.size(), 3, &untouched), TarFindResult::kWantedHeaderInvalid);
    EXPECT_EQ(TarFind(tar.data(), tar.size(), 4, &untouched), TarFindResult::kEarlierHeaderInvalid);
    // Returns at the first bad header, so a huge index costs no more steps than index 4.
    EXPECT_EQ(TarFind(tar.data(), tar.size(), INT32_MAX, &untouched), TarFindResult::kEarlierHeaderInvalid);
    EXPECT_EQ(untouched.name, u"before");
    EXPECT_EQ(untouched.data, nullptr);
    EXPECT_EQ(TarFind(nullptr, 0, 0, &untouched), TarFindResult::kWantedHeaderInvalid);
}

TEST(TarFind, TellsRegularFilesByTheTypeByte) {
    const struct {
        char type;
        bool isFile;
    } cases[] = {{'0', true}, {'\0', true}, {'1', false}, {'5', false}, {'L', false}, {'x', false}, {'g', false}};
    // Entries of other types are still found and counted; only isFile tells them apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Bytes tar;
        AppendEntry(tar, "entry", Content(2, 0), c.type);
        TarEntry entry;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), 0, &entry), TarFindResult::kFound);
        EXPECT_EQ(entry.isFile, c.isFile);
    }
}

TEST(TarFind, ReadsTheNameUpToItsZeroByteOrTheFieldEnd) {
    // The 0xE9 case expects a system code page that maps this byte to U+00E9, as Windows-1252
    // does.
    const struct {
        std::string field;
        std::u16string name;
    } cases[] = {
        {"word/media/image1.png", u"word/media/image1.png"},
        {std::string(100, 'n'), std::u16string(100, u'n')},  // no zero byte: the mode field is not part of it
        {"caf\xE9.txt", u"caf\u00E9.txt"},                   // the system code page
        {"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Bytes tar;
        AppendEntry(tar, c.field, Content(1, 0));
        TarEntry entry;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), 0, &entry), TarFindResult::kFound);
        EXPECT_EQ(entry.name, c.name);
    }
}

TEST(TarFind, CutsAndMarksAnEntryThatRunsPastTheEnd) {
    // The last size is 2^33 - 1, which just fits 11 octal digits and shows that declaredSize keeps
    // more than 32 bits.
    const struct {
        std::uint64_t declared;
        std::size_t present;
        std::uint32_t handedOut;
    } cases[] = {
        {1000, 300, 300}, {10, 0, 0}, {700, 700, 700} /* ends without padding */, {1, 1, 1}, {0x1FFFFFFFFull, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        Bytes tar = Header("cut", Octal(c.declared, 11));
        Append(tar, Content(c.present, 3));
        const Bytes exact(tar.begin(), tar.end());  // no spare capacity behind the data
        TarEntry entry;
        ASSERT_EQ(TarFind(exact.data(), exact.size(), 0, &entry), TarFindResult::kFound);
        EXPECT_EQ(entry.size, c.handedOut);
        // Strictly greater: 700 bytes declared and 700 present is a complete entry, even though
        // its padding is absent.
        EXPECT_EQ(entry.truncated, c.declared > c.present);
        EXPECT_EQ(entry.declaredSize, c.declared);
        EXPECT_EQ(EntryBytes(entry), Content(c.handedOut, 3));
        // A cut entry still counts, because its header is whole.
        EXPECT_EQ(TarCount(exact.data(), exact.size()), 1u);
        EXPECT_EQ(TarFind(exact.data(), exact.size(), 1, &entry), TarFindResult::kWantedHeaderInvalid);
    }
}

// Sizes of 2^32 or more, or close enough below it that adding the padding overflows 32 bits, used to
// wrap the next offset around to an earlier header: the walk went on there, or looped for ever.
TEST(TarCount, HugeSizeFieldEndsTheWalk) {
    const struct {
        std::string sizeField;
        int entriesBefore;
    } cases[] = {
        {"77777777777", 0},                       // 8 GiB - 1
        {"40000000000", 0},                       // 4 GiB
        {"37777777777", 0},                       // 4 GiB - 1: adding 511 overflows 32 bits
        {"37777777001", 0}, {"777777777777", 0},  // twelve digits, no terminator
        {"37777776000", 1},                       // with 32-bit offsets the header at 512 led back to offset 0
        {"37777775000", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeField);
        Bytes tar;
        // Each empty entry is one block, so this places the huge header at 0, 512 or 1024. With
        // two before it, its data starts at 1536, and adding 2^32 - 1536 gives exactly 2^32, which
        // is 0 in 32 bits.
        for (int i = 0; i < c.entriesBefore; ++i) AppendEntry(tar, "before", {});
        Append(tar, Header("huge", c.sizeField));
        const std::size_t hugeData = tar.size();
        // A valid header right where the huge entry's data starts; it would be counted if the size
        // wrapped to a small step.
        AppendEntry(tar, "hidden", Content(4, 1));
        AppendEnd(tar);

        const auto count = static_cast<std::uint32_t>(c.entriesBefore + 1);
        EXPECT_EQ(TarCount(tar.data(), tar.size()), count);
        TarEntry entry;
        ASSERT_EQ(TarFind(tar.data(), tar.size(), c.entriesBefore, &entry), TarFindResult::kFound);
        EXPECT_EQ(entry.name, u"huge");
        EXPECT_EQ(entry.data, tar.data() + hugeData);
        // All that remains is handed out: the hidden entry's two blocks and the two end blocks,
        // 2048 bytes.
        EXPECT_EQ(entry.size, tar.size() - hugeData);
        // The walk's next offset is the end of the data, so the entry after the huge one is the
        // missing one, and any later index fails earlier.
        EXPECT_EQ(TarFind(tar.data(), tar.size(), c.entriesBefore + 1, &entry), TarFindResult::kWantedHeaderInvalid);
        EXPECT_EQ(TarFind(tar.data(), tar.size(), c.entriesBefore + 2, &entry), TarFindResult::kEarlierHeaderInvalid);
    }
}

// Every prefix of a small archive: counts and entries stay consistent, and nothing is read past the
// prefix (each one is a vector of exactly that size, so AddressSanitizer sees over-reads).
TEST(TarCount, TruncatedArchiveNeverReadsPastItsEnd) {
    const Bytes a = Content(1, 5);
    const Bytes b = Content(600, 6);
    Bytes tar;
    AppendEntry(tar, "a", a);  // header at 0, data at 512
    AppendEntry(tar, "b", b);  // header at 1024, data at 1536
    AppendEnd(tar);
    ASSERT_EQ(tar.size(), 3584u);

    for (std::size_t length = 0; length <= tar.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix(tar.begin(), tar.begin() + static_cast<std::ptrdiff_t>(length));
        // May be null for the empty prefix; the functions then report no header, as for any data
        // that is too short.
        const std::uint8_t* cut = prefix.data();
        // An entry counts once its 512 header bytes are complete, whatever is left of its data:
        // the second header spans 1024 to 1535, so the count reaches 2 at length 1536.
        const std::uint32_t expectedCount = length < 512 ? 0 : length < 1536 ? 1 : 2;
        EXPECT_EQ(TarCount(cut, length), expectedCount);

        TarEntry entry;
        const TarFindResult first = TarFind(cut, length, 0, &entry);
        if (length < 512) {
            EXPECT_EQ(first, TarFindResult::kWantedHeaderInvalid);
        } else {
            ASSERT_EQ(first, TarFindResult::kFound);
            // At length 512 the header is whole but no data remains, so the entry is empty; from
            // 513 on its single byte is there.
            EXPECT_EQ(EntryBytes(entry), Bytes(a.begin(), a.begin() + std::min<std::size_t>(1, length - 512)));
        }
        const TarFindResult second = TarFind(cut, length, 1, &entry);
        if (length < 512) {
            EXPECT_EQ(second, TarFindResult::kEarlierHeaderInvalid);
        } else if (length < 1536) {
            EXPECT_EQ(second, TarFindResult::kWantedHeaderInvalid);
        } else {
            ASSERT_EQ(second, TarFindResult::kFound);
            // The data grows with the prefix until all 600 bytes are present at length 2136.
            EXPECT_EQ(EntryBytes(entry), Bytes(b.begin(), b.begin() + std::min<std::size_t>(600, length - 1536)));
        }
        const TarFindResult third = TarFind(cut, length, 2, &entry);
        // There is no third entry, so this fails at every length. Below 1536 one of the two real
        // headers is incomplete; from there on the walk reaches either the end of the data or an
        // end block.
        EXPECT_EQ(third, length < 1536 ? TarFindResult::kEarlierHeaderInvalid : TarFindResult::kWantedHeaderInvalid);
    }
}

}  // namespace
}  // namespace archive
