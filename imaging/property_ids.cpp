/*
 * Writes each id from its highest four bits down, so leading zeros stay and every line takes
 * exactly nine code units.
 */
#include "imaging/property_ids.h"

namespace imaging {

std::u16string FormatPropertyTagIds(std::span<const std::uint32_t> ids) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    text.reserve(ids.size() * 9);
    for (const std::uint32_t id : ids) {
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(id >> shift) & 0xF]);
        text.push_back(u'\n');
    }
    return text;
}

}  // namespace imaging
