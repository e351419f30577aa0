#include "shell/explorer_entry.h"

#include "shell/web_links.h"

namespace shell {

std::u16string ContextMenuVerbKey(std::u16string_view className) {
    std::u16string key(className);
    key += u"\\shell\\";
    key += kProgramName;
    return key;
}

std::u16string ContextMenuCommand(std::u16string_view programPath) {
    std::u16string command = u"\"";
    command += programPath;
    command += u"\" \"%1\"";
    return command;
}

std::u16string ContextMenuIcon(std::u16string_view programPath) {
    std::u16string icon(programPath);
    icon += u",0";
    return icon;
}

std::u16string SendToLinkPath(std::u16string_view sendToFolder, std::u16string_view name) {
    std::u16string path(sendToFolder);
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += name;
    path += u".lnk";
    return path;
}

}  // namespace shell
