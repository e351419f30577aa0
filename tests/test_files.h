#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File helpers for tests: fixtures in the repository, the shared document corpus, and scratch
// folders. Paths come back in the form the program's own code takes (UTF-16; Windows paths in the
// Windows build).
namespace testing_files {

using Bytes = std::vector<std::uint8_t>;

// A file below tests/data/ of the source tree.
std::u16string DataPath(std::u16string_view relative);

// The shared document corpus, or nothing when this checkout has none.
std::optional<std::filesystem::path> CorpusRoot();

// The program's form of a filesystem path.
std::u16string ToProgramPath(const std::filesystem::path& path);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ToBytes(std::string_view text);
// UTF-16 text as UTF-8, for failure messages and traces.
std::string Narrow(std::u16string_view text);

// A folder of its own for one test, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file into the folder and gives its program path.
    std::u16string Write(std::u16string_view name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace testing_files
