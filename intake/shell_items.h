#pragma once

#include <functional>
#include <string_view>

namespace intake {

// The shell fallback for a dropped or named path the file system cannot find (a drive root given
// with its "\", a shell folder): the shell resolves it to an item and lists the file-system paths of
// the item's children.
class ShellItems {
public:
    virtual ~ShellItems() = default;
    // Resolves `path` through the shell and hands the file-system path of each child of the item
    // (folders and non-folders, hidden ones included; an empty text for a child without one) to
    // `addPath`, in the shell's order. False when the shell cannot resolve the path. Interface thread.
    virtual bool AddShellFolder(std::u16string_view path,
                                const std::function<void(std::u16string_view child)>& addPath) = 0;
};

// The system's shell: on Windows the desktop folder (taken once and kept for the process),
// SHParseDisplayName and the folder's enumeration; elsewhere there is no shell and nothing resolves.
ShellItems& SystemShellItems();

}  // namespace intake
