// The program's INI reader and writer against the system's profile functions: one table of calls
// runs through both, each on a file of its own, and every result and the file bytes after every
// call must agree. Only the Windows build has both.
#include <gtest/gtest.h>

#include <memory>

#include "platform/file_system.h"
#include "platform/utf.h"
#include "settings/ini_file.h"
#include "settings/ini_scripts.h"
#include "settings/profile.h"
#include "settings/settings_testing.h"
#include "tests/unwritable_file.h"
#include "tests/test_files.h"

namespace {

using ini_scripts::Call;
using ini_scripts::Script;
using ini_scripts::Step;
using ini_scripts::Where;
using settings_testing::FileBytes;
using settings_testing::ProgramPath;
using testing_files::ScratchFolder;

// A read leaves result empty and a write or delete leaves text empty and count at 0, so all three
// fields can be compared after every kind of step.
struct Outcome {
    std::optional<bool> result;
    std::u16string text;
    std::size_t count = 0;
};

// Turns one step of a script into the matching system call. RunOwn has the same switch, but the
// settings::Ini functions take the path first and the Profile ones take it after the names and
// values.
Outcome RunSystem(const Step& step, const std::u16string& path) {
    // Wine keeps a file it has not seen change for 2.1 seconds in memory; forgetting it before every
    // call makes each call read the file, as the program's own implementation does.
    settings::ProfileForgetFile(path);
    Outcome outcome;
    switch (step.call) {
        case Call::kWrite:
            outcome.result = settings::ProfileWriteString(step.section, step.key, step.value, path);
            break;
        case Call::kDeleteKey:
            outcome.result = settings::ProfileDeleteKey(step.section, step.key, path);
            break;
        case Call::kDeleteSection:
            outcome.result = settings::ProfileDeleteSection(step.section, path);
            break;
        // In a read step the value field carries the default to fall back on, not something to
        // store.
        case Call::kRead:
            outcome.count =
                settings::ProfileReadString(step.section, step.key, step.value, step.capacity, path, &outcome.text);
            break;
    }
    return outcome;
}

Outcome RunOwn(const Step& step, const std::u16string& path) {
    Outcome outcome;
    switch (step.call) {
        case Call::kWrite:
            outcome.result = settings::IniWriteString(path, step.section, step.key, step.value);
            break;
        case Call::kDeleteKey:
            outcome.result = settings::IniDeleteKey(path, step.section, step.key);
            break;
        case Call::kDeleteSection:
            outcome.result = settings::IniDeleteSection(path, step.section);
            break;
        case Call::kRead:
            outcome.count =
                settings::IniReadString(path, step.section, step.key, step.value, step.capacity, &outcome.text);
            break;
    }
    return outcome;
}

// Gives the path a script works on and sets up what has to be there beforehand. For kDirectory a
// folder is created under the file's own name, so the calls meet a folder where they expect a
// file; for kFileInMissingFolder the parent is deliberately not created.
std::u16string PathIn(const ScratchFolder& folder, std::u16string_view name, Where where) {
    switch (where) {
        case Where::kFileInMissingFolder:
            return ProgramPath(folder, u"missing\\" + std::u16string(name));
        case Where::kDirectory: {
            const std::u16string path = ProgramPath(folder, name);
            platform::CreateFolder(path);
            return path;
        }
        // Both are plain paths here. The lock for kUnwritableFile is taken later by the test, once
        // the initial bytes are in place.
        case Where::kFile:
        case Where::kUnwritableFile:
            break;
    }
    return ProgramPath(folder, name);
}

TEST(IniDifferential, OwnImplementationMatchesTheSystem) {
    if (!settings::UsesSystemProfileFunctions()) {
        GTEST_SKIP() << "the native build has no system profile functions to compare with";
    }
    for (const Script& script : ini_scripts::Scripts()) {
        SCOPED_TRACE(script.name);
        // A new folder for each script keeps files from one script out of the next.
        ScratchFolder folder;
        const std::u16string system = PathIn(folder, u"system.ini", script.where);
        const std::u16string own = PathIn(folder, u"own.ini", script.where);
        // Declared after folder, so both locks are released before the folder object is destroyed.
        std::unique_ptr<settings::UnwritableFile> lockedSystem;
        std::unique_ptr<settings::UnwritableFile> lockedOwn;
        // Filling the files has to come before locking them, since the locks below are there to
        // stop writes.
        if (script.exists) {
            settings_testing::PutFile(system, script.initial);
            settings_testing::PutFile(own, script.initial);
        }
        if (script.where == Where::kUnwritableFile) {
            lockedSystem = std::make_unique<settings::UnwritableFile>(system);
            lockedOwn = std::make_unique<settings::UnwritableFile>(own);
        }
        // The steps of a script share their two files, so each one starts from what the earlier
        // ones left. A first mismatch may therefore cause the later ones; look at the lowest step
        // number reported.
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const Step& step = script.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + " [" + platform::Utf16ToUtf8(step.section) + "] " +
                         platform::Utf16ToUtf8(step.key));
            const Outcome expected = RunSystem(step, system);
            const Outcome actual = RunOwn(step, own);
            EXPECT_EQ(actual.result, expected.result);
            EXPECT_EQ(actual.count, expected.count);
            EXPECT_EQ(actual.text, expected.text);
            // Compared after reads too, which shows that reading leaves the file as it was.
            EXPECT_EQ(FileBytes(own), FileBytes(system));
        }
        // RunSystem forgets the file only ahead of a call, so the last step may leave it held in
        // memory. This drops it before the locks and the folder go away.
        settings::ProfileForgetFile(system);
    }
}

}  // namespace
