#pragma once

#include <string>
#include <string_view>

#include "shell/machine.h"

// The self-deleting batch of the uninstall command. Once the program has ended it deletes the
// program file (trying again while the file is still in use, and giving up after a bound), then
// the settings file, then itself.
//
// The batch holds no path: cmd reads a batch file in a code page of its own (Wine's cmd in the
// OEM code page whatever "chcp" says) and expands "%" in its lines, so a written path could name
// another file. The paths reach it exactly as UTF-16 environment variables of its process, read
// with delayed expansion ("!NAME!"), whose values cmd takes as they are. A path is refused when
// even that cannot carry it (see PathFitsBatch).
namespace shell {

// The program waits this long for the program file to become deletable.
inline constexpr int kSelfDeleteGiveUpSeconds = 30;

// The environment variables the batch reads.
inline constexpr std::u16string_view kBatchProgramVariable = u"KELVASTO_UNINSTALL_PROGRAM";
inline constexpr std::u16string_view kBatchSettingsVariable = u"KELVASTO_UNINSTALL_INI";
inline constexpr std::u16string_view kBatchSelfVariable = u"KELVASTO_UNINSTALL_BATCH";

// The batch file: temporary folder + the program's file name (after its last "\" or "/") +
// "_selfdestruct.bat", with every "%" of the name made "_" (the command processor's command line
// would expand it).
std::u16string SelfDeleteBatchPath(std::u16string_view tempFolder, std::u16string_view programPath);

// The batch text (ASCII, CR LF lines). Between tries it waits about a second; after
// giveUpSeconds tries it stops trying and deletes the settings file and itself all the same.
std::string SelfDeleteBatchText(int giveUpSeconds);

// True when cmd receives the path exactly: a non-empty, well-formed UTF-16 text without control
// characters, without the characters Windows forbids in names (", *, ?, <, >, |) and without "!",
// which Wine's cmd expands again inside a delayed-expanded value.
bool PathFitsBatch(std::u16string_view path);

enum class SelfDeleteResult {
    kStarted,     // written and started
    kRefused,     // a path cannot be handed over exactly: nothing written, nothing started
    kNotWritten,  // the batch file could not be created or written: nothing started
};

// Writes the batch for the program file and the settings file and starts it hidden in the
// temporary folder, with the three paths in its environment.
SelfDeleteResult WriteSelfDeleteBatch(Machine& machine, std::u16string_view programPath,
                                      std::u16string_view settingsPath, std::u16string_view tempFolder,
                                      int giveUpSeconds = kSelfDeleteGiveUpSeconds);

}  // namespace shell
