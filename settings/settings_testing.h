#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The file's bytes, or nothing when it cannot be read.
inline std::optional<testing_files::Bytes> FileBytes(std::u16string_view path) {
    std::vector<std::uint8_t> bytes;
    if (platform::ReadWholeFile(path, 1u << 24, &bytes) != platform::FileReadStatus::kOk) return std::nullopt;
    return bytes;
}

inline void PutFile(std::u16string_view path, const testing_files::Bytes& bytes) {
    platform::WriteWholeFile(path, bytes);
}

// The system's file operations of a whole-file rewrite, made to fail at one step: every write after
// the first `writeLimit` bytes, the close of the new file, or the move into place. Records the files
// it created and removed.
class FailingReplaceSteps final : public platform::FileReplaceSteps {
public:
    enum class Step { kNone, kWrite, kClose, kMove };
    explicit FailingReplaceSteps(Step step, std::size_t writeLimit = 0) : step_(step), writeLimit_(writeLimit) {}

    bool MayReplace(std::u16string_view path) override { return system_.MayReplace(path); }
    std::unique_ptr<platform::OutputFile> CreateNew(std::u16string_view path, bool* taken) override {
        std::unique_ptr<platform::OutputFile> file = system_.CreateNew(path, taken);
        if (!file) return nullptr;
        created.emplace_back(path);
        return std::make_unique<File>(std::move(file), *this);
    }
    bool Move(std::u16string_view from, std::u16string_view to) override {
        return step_ != Step::kMove && system_.Move(from, to);
    }
    bool Remove(std::u16string_view path) override {
        removed.emplace_back(path);
        return system_.Remove(path);
    }

    std::vector<std::u16string> created;
    std::vector<std::u16string> removed;

private:
    class File final : public platform::OutputFile {
    public:
        File(std::unique_ptr<platform::OutputFile> file, FailingReplaceSteps& steps)
            : file_(std::move(file)), steps_(steps) {}
        std::int64_t Write(const void* buffer, std::size_t length) override {
            if (steps_.step_ == Step::kWrite) {
                if (written_ >= steps_.writeLimit_) return -1;
                length = std::min(length, steps_.writeLimit_ - written_);
            }
            const std::int64_t n = file_->Write(buffer, length);
            if (n > 0) written_ += static_cast<std::size_t>(n);
            return n;
        }
        bool Close() override { return file_->Close() && steps_.step_ != Step::kClose; }

    private:
        std::unique_ptr<platform::OutputFile> file_;
        FailingReplaceSteps& steps_;
        std::size_t written_ = 0;
    };

    platform::FileReplaceSteps& system_ = platform::SystemFileReplaceSteps();
    Step step_;
    std::size_t writeLimit_;
};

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
