#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace catalogue {

// A byte count as a number with one fractional digit in the user's locale followed by " byte",
// " KB", " MB" or " GB" (1536 -> "1.5 KB"; the unit thresholds are decimal, the scale binary).
std::u16string FormatSize(std::uint64_t bytes);

// Re-formats a number text ("238", "1.49", digits with an optional "." fraction) with the user's
// locale settings and exactly one fractional digit (rounded). The text stays as it is when the
// locale formatting fails. The locale step is platform::FormatLocaleNumber.
std::u16string GroupNumber(std::u16string_view number);

}  // namespace catalogue
