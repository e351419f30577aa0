#include "shell/pack.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "archive/archive_reader.h"
#include "tests/test_files.h"

namespace {

using testing_files::Bytes;

Bytes ProgramBytes() {
    Bytes bytes;
    // Compressible and incompressible parts, as a program file has.
    for (std::uint32_t i = 0; i < 300000; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i < 100000 ? i % 7 : (i * 7919) >> 3));
    return bytes;
}

TEST(Pack, ArchiveHoldsTheTwoEntriesWithTheProgramsBytes) {
    testing_files::ScratchFolder folder;
    const Bytes program = ProgramBytes();
    const std::u16string programPath = folder.Write(u"Kelvasto.exe", program);
    const std::u16string zipPath = testing_files::ToProgramPath(folder.Path() / "Kelvasto.zip");
    ASSERT_TRUE(shell::PackProgramForMail(zipPath, programPath));

    archive::ArchiveReader reader;
    ASSERT_TRUE(reader.Open(zipPath));
    ASSERT_EQ(reader.GetEntryCount(), 2);
    const std::u16string_view names[] = {u"Kelvasto_install.exe", u"Kelvasto.exe"};
    for (int index = 0; index < 2; ++index) {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        int isFile = 0;
        std::u16string name;
        ASSERT_TRUE(reader.GetEntry(index, &data, &size, &isFile, &name));
        EXPECT_EQ(name, names[index]);
        EXPECT_EQ(Bytes(data, data + size), program);
    }
    // Deflated: smaller than the two copies.
    EXPECT_LT(testing_files::ReadBytes(folder.Path() / "Kelvasto.zip").size(), 2 * program.size());
}

TEST(Pack, ReplacesAnOlderArchive) {
    testing_files::ScratchFolder folder;
    const Bytes program = testing_files::ToBytes("MZ tiny program");
    const std::u16string programPath = folder.Write(u"Kelvasto.exe", program);
    const std::u16string zipPath = folder.Write(u"Kelvasto.zip", testing_files::ToBytes("old junk that is no archive"));
    ASSERT_TRUE(shell::PackProgramForMail(zipPath, programPath));
    EXPECT_TRUE(shell::PackedArchiveMatches(zipPath, program));
}

TEST(Pack, FailsWithoutTheProgramOrATargetAndLeavesNoArchive) {
    testing_files::ScratchFolder folder;
    const std::u16string zipPath = testing_files::ToProgramPath(folder.Path() / "Kelvasto.zip");
    EXPECT_FALSE(shell::PackProgramForMail(zipPath, testing_files::ToProgramPath(folder.Path() / "missing.exe")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Kelvasto.zip"));
    const std::u16string programPath = folder.Write(u"Kelvasto.exe", testing_files::ToBytes("MZ"));
    EXPECT_FALSE(
        shell::PackProgramForMail(testing_files::ToProgramPath(folder.Path() / "no folder" / "K.zip"), programPath));
}

TEST(Pack, CheckRefusesAnArchiveWithOtherContents) {
    testing_files::ScratchFolder folder;
    const Bytes program = testing_files::ToBytes("MZ the program");
    const Bytes packed = shell::PackedProgram(program);
    ASSERT_FALSE(packed.empty());
    const std::u16string zipPath = folder.Write(u"K.zip", packed);
    EXPECT_TRUE(shell::PackedArchiveMatches(zipPath, program));
    EXPECT_FALSE(shell::PackedArchiveMatches(zipPath, testing_files::ToBytes("MZ the program!")));
    // Cut short, the archive is refused at every length.
    for (std::size_t length = 0; length < packed.size(); length += 7) {
        SCOPED_TRACE(length);
        const std::u16string cut = folder.Write(u"cut.zip", Bytes(packed.begin(), packed.begin() + length));
        EXPECT_FALSE(shell::PackedArchiveMatches(cut, program));
    }
}

}  // namespace
