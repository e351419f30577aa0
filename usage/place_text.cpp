/*
 * Turns the places where a picture is used into text in the current language. PlacesText joins the
 * text PlaceText gives for each place, and PlaceText chooses between a numbered text, the place's
 * own name and a fixed text.
 */
#include "usage/place_text.h"

#include <string>

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"

namespace usage {

namespace {

int TextOfKind(Place::Kind kind) {
    switch (kind) {
        case Place::Kind::Slide: return i18n::kTextSlide;
        case Place::Kind::Notes: return i18n::kTextNotes;
        case Place::Kind::SlideLayout: return i18n::kTextSlideLayout;
        case Place::Kind::SlideMaster: return i18n::kTextSlideMaster;
        case Place::Kind::Document: return i18n::kTextDocument;
        case Place::Kind::Header: return i18n::kTextHeader;
        case Place::Kind::Footer: return i18n::kTextFooter;
        case Place::Kind::Footnotes: return i18n::kTextFootnotes;
        case Place::Kind::Comments: return i18n::kTextComments;
        case Place::Kind::Thumbnail: return i18n::kTextThumbnail;
        case Place::Kind::Sheet:
        case Place::Kind::Other: break;
    }
    return -1;
}

}  // namespace

std::u16string FormatNumberText(int textId, long long number) {
    std::u16string text = i18n::GetText(textId);
    const std::size_t at = text.find(u"%d");
    if (at == std::u16string::npos) return text;
    const std::string digits = std::to_string(number);
    // With "slide %d" and 3, at is 6 and the two units there become "3". Digits and the minus sign
    // are ASCII, so widening char by char is exact.
    return text.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

std::u16string PlaceText(const Place& place) {
    switch (place.kind) {
        case Place::Kind::Slide:
        case Place::Kind::Notes: return FormatNumberText(TextOfKind(place.kind), place.number);
        case Place::Kind::Sheet:
        case Place::Kind::Other: return place.name;
        default: return i18n::GetText(TextOfKind(place.kind));
    }
}

std::u16string PlacesText(const std::vector<Place>& places) {
    if (places.empty()) return i18n::GetText(i18n::kTextNotUsed);
    std::u16string text;
    for (const Place& place : places) {
        // Tests the text so far, not the position, so no separator comes first.
        if (!text.empty()) text += u", ";
        text += PlaceText(place);
    }
    return text;
}

}  // namespace usage
