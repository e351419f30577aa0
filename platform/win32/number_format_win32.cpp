#include "platform/number_format.h"

#include <windows.h>

#include <cwchar>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// An optional "-", ASCII digits and an optional "." with digits after it. GetNumberFormatW itself
// takes more than that (an empty text as 0, for one).
bool IsPlainNumber(std::u16string_view number) {
    std::size_t i = number.starts_with(u'-') ? 1 : 0;
    const std::size_t digits = i;
    while (i < number.size() && number[i] >= u'0' && number[i] <= u'9') ++i;
    if (i == digits) return false;
    if (i == number.size()) return true;
    if (number[i++] != u'.') return false;
    for (; i < number.size(); ++i) {
        if (number[i] < u'0' || number[i] > u'9') return false;
    }
    return true;
}

bool LocaleText(LCTYPE type, wchar_t* buffer, int capacity) {
    return ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, capacity) > 0;
}

}  // namespace

bool FormatLocaleNumber(std::u16string_view number, std::u16string* out) {
    if (!IsPlainNumber(number)) return false;
    // The user's own separators and grouping, but one fractional digit whatever the locale's
    // number of digits is.
    wchar_t decimal[16] = {};
    wchar_t thousand[16] = {};
    wchar_t grouping[16] = {};
    wchar_t leadingZero[8] = {};
    wchar_t negativeOrder[8] = {};
    if (!LocaleText(LOCALE_SDECIMAL, decimal, 16) || !LocaleText(LOCALE_STHOUSAND, thousand, 16) ||
        !LocaleText(LOCALE_SGROUPING, grouping, 16) || !LocaleText(LOCALE_ILZERO, leadingZero, 8) ||
        !LocaleText(LOCALE_INEGNUMBER, negativeOrder, 8)) {
        return false;
    }
    NUMBERFMTW format{};
    format.NumDigits = 1;
    format.LeadingZero = static_cast<UINT>(std::wcstoul(leadingZero, nullptr, 10));
    // Only the leading number of the grouping text ("3;0", "3;2;0") counts.
    format.Grouping = static_cast<UINT>(std::wcstoul(grouping, nullptr, 10));
    format.lpDecimalSep = decimal;
    format.lpThousandSep = thousand;
    format.NegativeOrder = static_cast<UINT>(std::wcstoul(negativeOrder, nullptr, 10));

    const std::wstring text = ToWide(number);
    const int length = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, text.c_str(), &format, nullptr, 0);
    if (length <= 0) return false;
    std::wstring formatted(static_cast<std::size_t>(length), L'\0');
    if (::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, text.c_str(), &format, formatted.data(), length) <= 0) {
        return false;
    }
    formatted.resize(std::wcslen(formatted.c_str()));
    *out = FromWide(formatted);
    return true;
}

}  // namespace platform
