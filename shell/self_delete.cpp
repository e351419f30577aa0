#include "shell/self_delete.h"

#include <algorithm>

#include "platform/output_file.h"

namespace shell {
namespace {

constexpr std::u16string_view kBatchSuffix = u"_selfdestruct.bat";

// One line per element; "@" stands for the give-up count.
constexpr const char* kBatchLines[] = {
    "@echo off",
    "setlocal EnableExtensions EnableDelayedExpansion",
    "set tries=0",
    ":Repeat",
    "if not exist \"!KELVASTO_UNINSTALL_PROGRAM!\\*\" del \"!KELVASTO_UNINSTALL_PROGRAM!\"",
    "if not exist \"!KELVASTO_UNINSTALL_PROGRAM!\" goto Deleted",
    "set /a tries+=1",
    "if !tries! geq @ goto Deleted",
    // About one second: ping waits a second between its two echoes.
    "ping -n 2 127.0.0.1 >nul",
    "goto Repeat",
    ":Deleted",
    // A folder of that name is left alone: del would empty it.
    "if not exist \"!KELVASTO_UNINSTALL_INI!\\*\" del \"!KELVASTO_UNINSTALL_INI!\"",
    "del \"!KELVASTO_UNINSTALL_BATCH!\"",
};

bool IsForbidden(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|' || c == u'!';
}

bool IsWellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string SelfDeleteBatchPath(std::u16string_view tempFolder, std::u16string_view programPath) {
    const std::size_t slash = programPath.find_last_of(u"\\/");
    const std::u16string_view fileName =
        slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    std::u16string path(tempFolder);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    std::u16string name(fileName);
    std::replace(name.begin(), name.end(), u'%', u'_');
    path += name;
    path += kBatchSuffix;
    return path;
}

std::string SelfDeleteBatchText(int giveUpSeconds) {
    const std::string count = std::to_string(giveUpSeconds < 1 ? 1 : giveUpSeconds);
    std::string text;
    for (const char* line : kBatchLines) {
        std::string_view view(line);
        const std::size_t at = view.find('@', 1);
        if (at != std::string_view::npos) {
            text.append(view.substr(0, at));
            text.append(count);
            text.append(view.substr(at + 1));
        } else {
            text.append(view);
        }
        text.append("\r\n");
    }
    return text;
}

bool PathFitsBatch(std::u16string_view path) {
    if (path.empty() || !IsWellFormed(path)) return false;
    for (const char16_t c : path) {
        if (IsForbidden(c)) return false;
    }
    return true;
}

SelfDeleteResult WriteSelfDeleteBatch(Machine& machine, std::u16string_view programPath,
                                      std::u16string_view settingsPath, std::u16string_view tempFolder,
                                      int giveUpSeconds) {
    const std::u16string batchPath = SelfDeleteBatchPath(tempFolder, programPath);
    if (!PathFitsBatch(programPath) || !PathFitsBatch(settingsPath) || !PathFitsBatch(batchPath)) {
        return SelfDeleteResult::kRefused;
    }
    const std::string text = SelfDeleteBatchText(giveUpSeconds);
    std::unique_ptr<platform::OutputFile> file =
        platform::CreateOutputFile(batchPath, platform::CreateMode::kReplace, nullptr);
    if (!file) return SelfDeleteResult::kNotWritten;
    const std::int64_t written = file->Write(text.data(), text.size());
    if (!file->Close() || written != static_cast<std::int64_t>(text.size())) return SelfDeleteResult::kNotWritten;

    const std::size_t slash = batchPath.rfind(u'\\');
    BatchStart start;
    start.folder = batchPath.substr(0, slash + 1);
    start.fileName = batchPath.substr(slash + 1);
    start.environment = {
        {std::u16string(kBatchProgramVariable), std::u16string(programPath)},
        {std::u16string(kBatchSettingsVariable), std::u16string(settingsPath)},
        {std::u16string(kBatchSelfVariable), batchPath},
    };
    machine.StartBatch(start);
    return SelfDeleteResult::kStarted;
}

}  // namespace shell
