/*
 * Turns a byte count into display text by first rounding it to a plain ASCII number, then passing
 * that number through locale formatting and adding the unit last.
 */
#include "catalogue/format_size.h"

#include <cstdio>

#include "platform/number_format.h"
#include "platform/utf.h"

namespace catalogue {

std::u16string FormatSize(std::uint64_t bytes) {
    char number[64];
    const char* unit = " byte";
    if (bytes < 1000) {
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(bytes));
    } else {
        // The unit is chosen by decimal thresholds, the value is scaled in binary units from a
        // rounded-down quotient: q x 10^7 / 2^30, q x 10^4 / 2^20, q x 10 / 2^10.
        std::uint64_t q;
        double value;
        if (bytes >= 1'000'000'000) {
            q = bytes / 10'000'000;
            unit = " GB";
            value = static_cast<double>(q) * 0.009313225746154785;
        } else if (bytes >= 1'000'000) {
            q = bytes / 10'000;
            unit = " MB";
            value = static_cast<double>(q) * 0.0095367431640625;
        } else {
            // The division drops the last digit: 1536 gives q = 153, so value is about 1.494 and
            // prints as "1.49".
            q = bytes / 10;
            unit = " KB";
            value = static_cast<double>(q) * 0.009765625;
        }
        // q is roughly 100 times value, so these limits keep about three significant digits.
        const char* format = q >= 10'000 ? "%.0f" : q >= 1000 ? "%.1f" : "%.2f";
        std::snprintf(number, sizeof number, format, value);
    }
    // The unit is appended after grouping because the locale step accepts number text only.
    return GroupNumber(platform::AsciiToUtf16(number)) + platform::AsciiToUtf16(unit);
}

std::u16string GroupNumber(std::u16string_view number) {
    std::u16string grouped;
    if (platform::FormatLocaleNumber(number, &grouped)) return grouped;
    return std::u16string(number);
}

}  // namespace catalogue
