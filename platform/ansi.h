#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 text converted to narrow text in the system's ANSI code page; characters the code page
// lacks become what the system makes of them (Windows: a best-fit letter or "?"). The native
// stand-in is Windows-1252 with "?" for everything else.
std::string WideToAnsi(std::u16string_view text);

}  // namespace platform
