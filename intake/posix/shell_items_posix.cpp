#include "intake/shell_items.h"

namespace intake {
namespace {

// There is no shell here: every path the file system cannot find stays unresolved.
class NoShellItems final : public ShellItems {
public:
    bool AddShellFolder(std::u16string_view, const std::function<void(std::u16string_view)>&) override { return false; }
};

}  // namespace

ShellItems& SystemShellItems() {
    static NoShellItems shell;
    return shell;
}

}  // namespace intake
