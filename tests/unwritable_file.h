#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace settings {

// Test support: an existing file that cannot be written while the object lives, as a read-only
// file on Windows. Natively the file and its folder lose their write permissions (the file layer
// honours a missing owner-write bit even for root). On Windows the file gets the read-only
// attribute and is also held open against writing, which binds even where the attribute does not
// (Wine run by root).
class UnwritableFile {
public:
    explicit UnwritableFile(std::u16string_view path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace settings
