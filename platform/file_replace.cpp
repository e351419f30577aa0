/*
 * Rewrites a file through a numbered neighbour: the bytes go there first, then that file is moved
 * over the target. The file operations come from the steps argument, so the same loop serves the
 * system and the tests. Only a taken name starts another round; any other failure ends the call
 * with false.
 */
#include <string>

#include "platform/file_system.h"

namespace platform {
namespace {

// A temporary name left by a crash is skipped, not removed: it may be another writer's at work.
constexpr int kTemporaryNames = 16;

}  // namespace

bool WriteWholeFile(std::u16string_view path, std::span<const std::uint8_t> bytes, FileReplaceSteps& steps) {
    try {
        if (path.empty() || !steps.MayReplace(path)) return false;
        // For "a.ini" the names run from "a.ini.0.tmp" to "a.ini.15.tmp"; with all of them taken
        // the result is false.
        for (int n = 0; n < kTemporaryNames; ++n) {
            std::u16string temporary(path);
            temporary += u'.';
            for (const char c : std::to_string(n)) temporary += static_cast<char16_t>(c);
            temporary += u".tmp";
            bool taken = false;
            std::unique_ptr<OutputFile> file = steps.CreateNew(temporary, &taken);
            if (!file) {
                if (taken) continue;
                return false;
            }
            std::size_t done = 0;
            while (done < bytes.size()) {
                const std::int64_t written = file->Write(bytes.data() + done, bytes.size() - done);
                if (written <= 0) break;
                done += static_cast<std::size_t>(written);
            }
            // A short write skips Close, and the reset then closes the file before Remove.
            const bool complete = done == bytes.size() && file->Close();
            file.reset();
            if (complete && steps.Move(temporary, path)) return true;
            steps.Remove(temporary);
            return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
