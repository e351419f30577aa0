#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program packed into a ZIP archive to send it by e-mail: two entries, "Kelvasto_install.exe"
// and "Kelvasto.exe", each holding the program file's bytes (deflated). The archive is written
// whole before anything reads it, and read back with the program's own archive reader.
namespace shell {

inline constexpr std::u16string_view kPackInstallEntry = u"Kelvasto_install.exe";
inline constexpr std::u16string_view kPackProgramEntry = u"Kelvasto.exe";
// A program file larger than this is not packed (the program is a few megabytes).
inline constexpr std::uint64_t kPackLargestProgram = 256u << 20;

// The archive's bytes for a program file's bytes; empty when minizip fails.
std::vector<std::uint8_t> PackedProgram(const std::vector<std::uint8_t>& program);

// True when the archive at zipPath opens with the archive reader and holds exactly the two
// entries, in order, each with the program's bytes.
bool PackedArchiveMatches(std::u16string_view zipPath, const std::vector<std::uint8_t>& program);

// Reads the program file, writes the archive to zipPath (replacing a file there) and checks it by
// reading it back. False when any step fails; a failed archive is removed.
bool PackProgramForMail(std::u16string_view zipPath, std::u16string_view programPath);

}  // namespace shell
