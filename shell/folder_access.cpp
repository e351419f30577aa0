#include "shell/folder_access.h"

namespace shell {
namespace {

bool IsSingleQuote(char16_t c) { return c == u'\'' || (c >= u'\u2018' && c <= u'\u201B'); }

}  // namespace

std::u16string PowerShellLiteral(std::u16string_view text) {
    std::u16string literal = u"'";
    for (const char16_t c : text) {
        literal += c;
        if (IsSingleQuote(c)) literal += c;
    }
    literal += u'\'';
    return literal;
}

std::u16string AllowFolderAccessCommand(std::u16string_view programPath) {
    return u"Add-MpPreference -ControlledFolderAccessAllowedApplications " + PowerShellLiteral(programPath);
}

ShellStart AllowFolderAccessStart(std::u16string_view programPath, std::u16string_view systemFolder) {
    ShellStart start;
    start.verb = u"runas";
    start.file = u"powershell.exe";
    // A path holds no double quote, and the command ends in "'": no backslash stands before the
    // closing quote, so the command line gives PowerShell the command unchanged.
    start.parameters = u"-NoProfile -Command \"" + AllowFolderAccessCommand(programPath) + u"\"";
    start.directory = std::u16string(systemFolder);
    start.showCommand = kShowMinimised;
    return start;
}

void AllowFolderAccess(Machine& machine, std::u16string_view programPath, std::u16string_view systemFolder) {
    machine.StartWithShell(AllowFolderAccessStart(programPath, systemFolder));
}

}  // namespace shell
