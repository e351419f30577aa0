#pragma once

#include <string>
#include <string_view>

namespace platform {

// Formats a number text (ASCII digits, an optional leading "-" and an optional "." fraction) with
// the user's locale settings — decimal separator, thousands separator, digit grouping, leading zero
// and negative-number order — rounded to exactly one fractional digit. False (out untouched) when
// the text is not such a number or the locale formatting fails.
//
// Windows: GetNumberFormatW with the user default locale's settings and one fractional digit.
// Native stand-in: "." as decimal separator, "," as thousands separator, groups of 3, leading zero,
// "-" in front; rounding is half away from zero on the decimal digits, as Windows does.
bool FormatLocaleNumber(std::u16string_view number, std::u16string* out);

}  // namespace platform
