/*
 * Marks an existing file read-only and holds a handle that shares it for reading only, so opening
 * it for writing fails until the destructor releases both.
 */
#include "tests/unwritable_file.h"

#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace settings {

struct UnwritableFile::State {
    std::wstring path;
    platform::FileHandle lock;
};

UnwritableFile::UnwritableFile(std::u16string_view path) : state_(std::make_unique<State>()) {
    // Kept in the state because the destructor needs the same path again to clear the attribute.
    state_->path = platform::ToWide(path);
    ::SetFileAttributesW(state_->path.c_str(), FILE_ATTRIBUTE_READONLY);
    // Others may read the file meanwhile, nobody may write it.
    state_->lock.reset(::CreateFileW(state_->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

UnwritableFile::~UnwritableFile() {
    state_->lock.reset();
    ::SetFileAttributesW(state_->path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace settings
