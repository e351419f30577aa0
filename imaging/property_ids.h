#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace imaging {

// The text of the "Properity GDI+ (Beta)" diagnostic: one line per property tag id, as eight
// lower-case hexadecimal digits and a line feed, in the order given.
std::u16string FormatPropertyTagIds(std::span<const std::uint32_t> ids);

}  // namespace imaging
