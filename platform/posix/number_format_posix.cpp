#include "platform/number_format.h"

#include <cstddef>

namespace platform {

// The stand-in for the Windows locale formatting: "." decimal separator, "," thousands separator,
// groups of three, leading zero, "-" in front (the settings of English (United States)).
bool FormatLocaleNumber(std::u16string_view number, std::u16string* out) {
    std::size_t i = 0;
    const bool negative = !number.empty() && number[0] == u'-';
    if (negative) ++i;
    std::u16string digits;  // the integer digits and then the one fractional digit
    while (i < number.size() && number[i] >= u'0' && number[i] <= u'9') digits += number[i++];
    if (digits.empty()) return false;
    char16_t fraction = u'0';
    char16_t next = u'0';
    if (i < number.size()) {
        if (number[i] != u'.') return false;
        for (std::size_t f = i + 1; f < number.size(); ++f) {
            if (number[f] < u'0' || number[f] > u'9') return false;
            if (f == i + 1) fraction = number[f];
            if (f == i + 2) next = number[f];
        }
    }
    digits += fraction;

    // Rounds half away from zero at the first fractional digit, looking only at the digit after it.
    if (next >= u'5') {
        std::size_t d = digits.size();
        while (d > 0) {
            --d;
            if (digits[d] == u'9') {
                digits[d] = u'0';
                if (d == 0) digits.insert(digits.begin(), u'1');
            } else {
                ++digits[d];
                break;
            }
        }
    }
    std::size_t integerLength = digits.size() - 1;
    // Leading zeros of the integer part go, one zero before the separator stays.
    std::size_t start = 0;
    while (start + 1 < integerLength && digits[start] == u'0') ++start;
    integerLength -= start;

    std::u16string text;
    if (negative) text += u'-';
    for (std::size_t k = 0; k < integerLength; ++k) {
        if (k > 0 && (integerLength - k) % 3 == 0) text += u',';
        text += digits[start + k];
    }
    text += u'.';
    text += digits.back();
    *out = std::move(text);
    return true;
}

}  // namespace platform
