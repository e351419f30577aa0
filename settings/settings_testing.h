#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_system.h"
#include "tests/test_files.h"

// Helpers shared by the settings tests.
namespace settings_testing {

// A scratch path in the program's form: "\" separators (the native file layer maps them back).
inline std::u16string ProgramPath(const testing_files::ScratchFolder& folder, std::u16string_view relative = {}) {
    std::u16string path = testing_files::ToProgramPath(folder.Path());
    if (!relative.empty()) path.append(u"\\").append(relative);
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    return path;
}

// The bytes of a UTF-16LE file with its mark.
inline testing_files::Bytes Utf16File(std::u16string_view text) {
    testing_files::Bytes bytes = {0xFF, 0xFE};
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// The file's bytes, or nothing when it cannot be read.
inline std::optional<testing_files::Bytes> FileBytes(std::u16string_view path) {
    std::vector<std::uint8_t> bytes;
    if (platform::ReadWholeFile(path, 1u << 24, &bytes) != platform::FileReadStatus::kOk) return std::nullopt;
    return bytes;
}

inline void PutFile(std::u16string_view path, const testing_files::Bytes& bytes) {
    platform::WriteWholeFile(path, bytes);
}

// Records what the program asks of the desktop.
class RecordingDesktop final : public platform::Desktop {
public:
    struct Box {
        std::u16string text;
        std::u16string caption;
    };
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption) override {
        boxes.push_back({std::u16string(text), std::u16string(caption)});
    }
    void OpenAddress(std::u16string_view address) override { addresses.emplace_back(address); }

    std::vector<Box> boxes;
    std::vector<std::u16string> addresses;
};

}  // namespace settings_testing
