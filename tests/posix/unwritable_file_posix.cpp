/*
 * Takes write permission from an existing file and its folder while the object lives; the
 * destructor then sets fixed modes, not the ones found at the start.
 */
#include "tests/unwritable_file.h"

#include <sys/stat.h>

#include "platform/posix/native_path.h"

namespace settings {

struct UnwritableFile::State {
    std::string file;
    std::string folder;
};

UnwritableFile::UnwritableFile(std::u16string_view path) : state_(std::make_unique<State>()) {
    state_->file = platform::NativePath(path);
    const std::size_t slash = state_->file.find_last_of('/');
    // A path with no slash lies in the current folder; "a/b.ini" gives "a".
    state_->folder = slash == std::string::npos ? "." : state_->file.substr(0, slash);
    ::chmod(state_->file.c_str(), 0444);
    ::chmod(state_->folder.c_str(), 0555);
}

UnwritableFile::~UnwritableFile() {
    ::chmod(state_->folder.c_str(), 0755);
    ::chmod(state_->file.c_str(), 0644);
}

}  // namespace settings
