#pragma once

#include <string>
#include <string_view>

// The texts of the program's two Explorer entries: the Send-To shortcut and the context-menu verb
// for every file ("*") and every folder ("Folder") below the current user's "Software\Classes".
// The registry and shortcut work is Windows code (shell/win32/explorer_integration.h).
namespace shell {

// The classes the context-menu entry is registered for, in this order.
inline constexpr std::u16string_view kContextMenuClasses[] = {u"*", u"Folder"};
inline constexpr std::u16string_view kClassesKey = u"Software\\Classes";

// Modes of ContextMenuEntry.
inline constexpr int kContextMenuRemove = 0;
inline constexpr int kContextMenuRegister = 1;
inline constexpr int kContextMenuQuery = 2;

// The verb key of a class: class + "\shell\" + "Kelvasto".
std::u16string ContextMenuVerbKey(std::u16string_view className);
// The command Explorer runs: the quoted program path, a blank and the quoted item placeholder %1.
std::u16string ContextMenuCommand(std::u16string_view programPath);
// The verb's "Icon" value: the program path and ",0".
std::u16string ContextMenuIcon(std::u16string_view programPath);

// The shortcut's path: Send-To folder + "\" + name + ".lnk".
std::u16string SendToLinkPath(std::u16string_view sendToFolder, std::u16string_view name);

}  // namespace shell
