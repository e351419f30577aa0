/*
 * Reads, writes and deletes entries of INI files through the Windows private-profile calls. The
 * functions hold no state; arguments are converted to terminated wide strings that live only as
 * long as the call. Writing and both deletions share one Windows function and differ in which
 * arguments are null.
 */
#include "settings/profile.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace settings {

bool UsesSystemProfileFunctions() { return true; }

std::size_t ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              std::size_t capacity, std::u16string_view path, std::u16string* text) {
    text->clear();
    // A capacity of 0 would make the capacity - 1 below wrap round, and the upper limit keeps the
    // DWORD cast lossless.
    if (capacity == 0 || capacity > 0x7FFFFFFF) return 0;
    std::vector<wchar_t> buffer(capacity, L'\0');
    const std::wstring sectionName = platform::ToWide(section);
    const std::wstring keyName = platform::ToWide(key);
    const std::wstring fallback = platform::ToWide(defaultValue);
    const std::wstring file = platform::ToWide(path);
    DWORD n = ::GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), fallback.c_str(), buffer.data(),
                                         static_cast<DWORD>(capacity), file.c_str());
    // The count leaves out the terminator: a value of 10 characters read with capacity 4 gives 3.
    // The cut keeps the view inside the buffer.
    if (n >= capacity) n = static_cast<DWORD>(capacity - 1);
    *text = platform::FromWide(std::wstring_view(buffer.data(), n));
    return n;
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path) {
    return ::WritePrivateProfileStringW(platform::ToWide(section).c_str(), platform::ToWide(key).c_str(),
                                        platform::ToWide(value).c_str(), platform::ToWide(path).c_str()) != 0;
}

bool ProfileDeleteKey(std::u16string_view section, std::u16string_view key, std::u16string_view path) {
    // A null value removes the key; an empty string would keep it with an empty value.
    return ::WritePrivateProfileStringW(platform::ToWide(section).c_str(), platform::ToWide(key).c_str(), nullptr,
                                        platform::ToWide(path).c_str()) != 0;
}

bool ProfileDeleteSection(std::u16string_view section, std::u16string_view path) {
    // A null key removes the section with all its keys.
    return ::WritePrivateProfileStringW(platform::ToWide(section).c_str(), nullptr, nullptr,
                                        platform::ToWide(path).c_str()) != 0;
}

// With three nulls Windows drops its cached copy of the file. The result says nothing useful here
// and is ignored.
void ProfileForgetFile(std::u16string_view path) {
    ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, platform::ToWide(path).c_str());
}

}  // namespace settings
