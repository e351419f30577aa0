#pragma once

#include <windows.h>
#include <propsys.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/win32/clipboard.h"

// The developer diagnostic "Properity (Beta)": the shell's properties of a picture file.
namespace transfer {

// Opens the shell's property store of a file with the given flags (IID_IPropertyStore).
using PropertyStoreOpener =
    std::function<HRESULT(const wchar_t* path, GETPROPERTYSTOREFLAGS flags, IPropertyStore** store)>;
// SHGetPropertyStoreFromParsingName of shell32, looked up once; E_NOTIMPL where it is missing.
HRESULT OpenSystemPropertyStore(const wchar_t* path, GETPROPERTYSTOREFLAGS flags, IPropertyStore** store);

// The two texts the diagnostic shows: the sizes of a property value, and the count, the number of
// values read and one line "<i>.) <key> : <value>" per value.
struct PropertyStoreReport {
    std::u16string sizes;
    std::u16string values;
};

// Reads every property of the store; nothing is written and nothing committed.
PropertyStoreReport ReadPropertyStore(IPropertyStore* store);

// The store of the file is opened for reading only; nothing when it cannot be opened. Then the two
// boxes, one after the other.
std::optional<PropertyStoreReport> ShowPropertyStore(std::u16string_view path, const PropertyStoreOpener& open,
                                                     const MessageBoxShower& box);

}  // namespace transfer
