/*
 * Checks LzariEncode byte for byte against stored vectors, and by decoding its output with
 * LzariDecoder and comparing the result with the input. The generated inputs use fixed seeds, so a
 * failure repeats on the next run. A round trip accepts any valid choice of matches, while the
 * stored blocks also pin down which match is chosen. The size limits at the end catch output that
 * decodes correctly but uses too few matches.
 */
#include "i18n/lzari_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i18n/lzari_decoder.h"
#include "tests/test_files.h"

namespace {

using testing_files::Bytes;

Bytes ReadVector(const std::string& file) {
    return testing_files::ReadBytes(
        std::filesystem::path(testing_files::DataPath(u"lzari/" + std::u16string(file.begin(), file.end()))));
}

// The sink has one spare byte, so it is not empty even for size 0; that byte is dropped before the
// caller compares. A wrong declared size is reported without stopping the test.
Bytes DecodeAll(const Bytes& block, std::size_t size) {
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    std::vector<std::uint8_t> sink(size + 1);
    decoder->SetSourceLength(block.size());
    decoder->SetSinkCapacity(sink.size());
    decoder->DecodeFromMemory(block.data(), sink.data());
    EXPECT_EQ(decoder->DeclaredSize(), size);
    sink.pop_back();
    return sink;
}

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    // Returns 0 to bound - 1; bound must not be 0. The state wraps modulo 2^32, where the low bits
    // repeat after few steps, so the lowest 8 are dropped.
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

void PutUtf16(Bytes& out, std::u16string_view text) {
    for (const char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// About 200 KB of UTF-16LE text shaped like the language pack: numbered lines of words in several
// scripts, so that matches of every length and distance occur.
Bytes Utf16Text() {
    const std::u16string_view words[] = {u"Export",   u"Bilder",   u"images",    u"Ordner", u"folder",  u"Größe",
                                         u"Ελληνικά", u"Русский",  u"日本語",    u"한국어", u"العربية", u"Office",
                                         u"Kelvasto", u"selected", u"Abbrechen", u"…",      u"%s",      u"=="};
    Random random(7);
    Bytes out = {0xFF, 0xFE};
    for (int line = 0; out.size() < 200 * 1024; ++line) {
        std::string id = std::to_string(line % 256) + "=";
        PutUtf16(out, std::u16string(id.begin(), id.end()));
        // 2 to 13 words. From seed 7 the first state is 3429651764; shifted right by 8 and taken
        // modulo 12 it gives 1, so the first line has 3 words.
        const std::uint32_t count = 2 + random.Next(12);
        for (std::uint32_t w = 0; w < count; ++w) {
            if (w != 0) PutUtf16(out, u" ");
            PutUtf16(out, words[random.Next(std::size(words))]);
        }
        PutUtf16(out, u"\r\n");
    }
    return out;
}

Bytes EveryByteValue() {
    Bytes out;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(round % 2 == 0 ? i : 255 - i));
    }
    return out;
}

Bytes RandomBytes(std::size_t size) {
    Random random(99);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(random.Next(256));
    return out;
}

// A random block repeated: every match lies exactly period bytes back.
Bytes Periodic(std::size_t period, std::size_t size) {
    const Bytes unit = RandomBytes(period);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = unit[i % period];
    return out;
}

TEST(LzariEncoder, ReproducesEveryVector) {
    for (const std::string name : {"empty", "one-byte", "hello", "random-5000", "spaces-and-runs", "pack-like-utf16"}) {
        SCOPED_TRACE(name);
        const Bytes plain = ReadVector(name + ".bin");
        EXPECT_EQ(i18n::LzariEncode(plain), ReadVector(name + ".lzari"));
    }
}

TEST(LzariEncoder, RoundTripsThroughTheDecoder) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // The encoder's trees hold strings that start at most 4096 - 60 = 4036 bytes back, so with the
    // periods around 4096 the repeat itself is out of reach, while the window still wraps.
    const Case cases[] = {
        {"utf16 text", Utf16Text},
        {"every byte value", EveryByteValue},
        {"random", [] { return RandomBytes(20000); }},
        {"zero run", [] { return Bytes(10000, 0); }},
        {"space run", [] { return Bytes(5000, ' '); }},
        {"period 3", [] { return Periodic(3, 9000); }},
        {"period 4095", [] { return Periodic(4095, 13000); }},
        {"period 4096", [] { return Periodic(4096, 13000); }},
        {"period 4097", [] { return Periodic(4097, 13000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = c.make();
        const Bytes block = i18n::LzariEncode(plain);
        ASSERT_GE(block.size(), 4u);
        // The top byte is widened first, because a value of 0x80 or more shifted by 24 would reach
        // the sign bit of int.
        const std::uint32_t size = block[0] | (block[1] << 8) | (block[2] << 16) | (std::uint32_t{block[3]} << 24);
        EXPECT_EQ(size, plain.size());
        EXPECT_EQ(DecodeAll(block, plain.size()), plain);
    }
}

TEST(LzariEncoder, RoundTripsEveryShortLength) {
    // The end of the input shortens the look-ahead: lengths around the longest match of 60 and its
    // double, for a run (one long match) and for text (literals and short matches).
    const std::string text =
        "the quick brown fox jumps over the lazy dog; the quick brown fox jumps again, "
        "and the lazy dog sleeps on and on";
    // For the run, length 61 is one literal and one match of 60. At length 62 one byte is left
    // over: its match is cut to the look-ahead of 1, so it goes out as a literal.
    for (std::size_t length = 1; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes run(length, 'x');
        EXPECT_EQ(DecodeAll(i18n::LzariEncode(run), length), run);
        const Bytes prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(DecodeAll(i18n::LzariEncode(prefix), length), prefix);
    }
}

TEST(LzariEncoder, CompressesRepeatsAndBarelyGrowsNoise) {
    const Bytes text = Utf16Text();
    EXPECT_LT(i18n::LzariEncode(text).size(), text.size() / 4);
    // Literals of random bytes cost a little over 8 bits each.
    const Bytes noise = RandomBytes(20000);
    // The limit is 21000 bytes, or 8.4 bits per byte; while all 314 symbols are equally frequent,
    // a literal costs log2(314), about 8.3 bits.
    EXPECT_LT(i18n::LzariEncode(noise).size(), noise.size() + noise.size() / 20);
    // Literals alone would cost about 8 bits per byte of the repeated random block.
    const Bytes repeated = Periodic(1000, 50000);
    // After the first 1000 bytes, 49000 are left for about 817 matches of 60, which fit well
    // within the limit of 5000 bytes.
    EXPECT_LT(i18n::LzariEncode(repeated).size(), repeated.size() / 10);
}

}  // namespace
