#pragma once

#include <string>
#include <vector>

#include "usage/document_usage.h"

namespace usage {

// A place in the current language: "slide 3", "notes 2", "slide layout", a sheet's own name, ...
std::u16string PlaceText(const Place& place);

// The place list of an entry in the current language, places separated by ", ": "slide 3, slide 7";
// "not used" for an entry no part references.
std::u16string PlacesText(const std::vector<Place>& places);

// A language text with one "%d" replaced by number (the first "%d" only; a text without one gets
// nothing).
std::u16string FormatNumberText(int textId, long long number);

}  // namespace usage
