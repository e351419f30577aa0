/*
 * Loads a whole text file as UTF-16 and turns UTF-16 text back into file bytes. Reading gathers
 * the raw bytes first and only then picks the decoding from the first two, so a character split
 * between two reads does no harm. Writing builds the complete byte sequence before handing it to
 * WriteWholeFile.
 */
#include "platform/text_file.h"

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace platform {

bool ReadTextFile(std::u16string_view path, std::u16string* text) {
    text->clear();
    const std::unique_ptr<InputFile> file = OpenInputFile(path);
    if (!file || file->Size() > kMaxTextFileBytes) return false;

    constexpr std::size_t kChunk = 16384;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file->Size()));
    char chunk[kChunk];
    for (;;) {
        const std::int64_t n = file->Read(chunk, kChunk);
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        // Size() is only the length announced at opening, so the limit is applied to the bytes
        // really read as well.
        if (bytes.size() > kMaxTextFileBytes) return false;
    }

    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // A trailing odd byte cannot form a character and is dropped.
        const std::size_t units = (bytes.size() - 2) / 2;
        text->resize(units);
        for (std::size_t i = 0; i < units; ++i) {
            // The bytes AC 20 give 0x00AC | 0x2000 = 0x20AC. Without the unsigned casts, a signed
            // char of 0x80 or more would fill the upper bits with ones.
            const auto low = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto high = static_cast<unsigned char>(bytes[3 + 2 * i]);
            (*text)[i] = static_cast<char16_t>(low | (high << 8));
        }
    } else {
        *text = AnsiToWide(bytes);
    }
    return true;
}

std::vector<std::uint8_t> Utf16LeFileBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 + 2 * text.size());
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

bool WriteUtf16LeFile(std::u16string_view path, std::u16string_view text, FileReplaceSteps& steps) {
    return WriteWholeFile(path, Utf16LeFileBytes(text), steps);
}

}  // namespace platform
