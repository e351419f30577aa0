#pragma once

#include <string>
#include <string_view>

namespace platform {

// The "Content Type" value of the file-type key of an extension (".png"), as the system's file-type
// registry holds it (HKEY_CLASSES_ROOT on Windows; the lookup there is case-insensitive). False when
// the system has no such registry, the key is missing or the value is not a text.
bool RegistryContentType(std::u16string_view extension, std::u16string* contentType);

}  // namespace platform
