#include "platform/content_type.h"

namespace platform {

// There is no file-type registry here; the callers fall back on their own table.
bool RegistryContentType(std::u16string_view, std::u16string*) {
    return false;
}

}  // namespace platform
