/*
 * Opens the shell's property store of a file, turns its readable properties into lines of text and
 * shows the result in two boxes. ShowPropertyStore drives the run: it enters COM, gets the store
 * from the opener it is handed, passes it to ReadPropertyStore and gives both texts to the box
 * function. OpenSystemPropertyStore is an opener backed by shell32, looked up at run time. Cleanup
 * rests on destructors, so early returns need no release code.
 */
#include "transfer/win32/property_store.h"

#include <cstdio>
#include <new>

#include <wrl/client.h>

#include "platform/utf.h"
#include "platform/win32/wide.h"

namespace transfer {
namespace {

using GetStoreFunction = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, GETPROPERTYSTOREFLAGS, REFIID, void**);

std::u16string Narrow(const char* text) { return platform::AsciiToUtf16(text); }

// A property value that clears itself.
struct PropertyValue {
    PROPVARIANT value;
    // Starts as VT_EMPTY, so the destructor can clear it even when GetValue failed and wrote
    // nothing.
    PropertyValue() { PropVariantInit(&value); }
    ~PropertyValue() { PropVariantClear(&value); }
    // A copy would share the value's string or other memory, and both destructors would free it.
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
};

std::u16string GuidText(const GUID& guid) {
    // A GUID prints as 38 characters with its braces, 39 with the terminator, so 40 is enough.
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) return u"{?}";
    return platform::FromWide(text);
}

std::u16string KeyText(const PROPERTYKEY& key) {
    char number[16];
    std::snprintf(number, sizeof number, " %lu", static_cast<unsigned long>(key.pid));
    return GuidText(key.fmtid) + Narrow(number);
}

// The format must take exactly one 64-bit integer. Signed values arrive as the same bits: a VT_I2
// of -5 is widened to 64 bits and %lld prints -5 again.
std::u16string Number(const char* format, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return Narrow(text);
}

// The value as text for the common types; the type number for the others.
std::u16string ValueText(const PROPVARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_LPWSTR:
            return value.pwszVal ? platform::FromWide(value.pwszVal) : std::u16string();
        case VT_BSTR:
            return value.bstrVal ? platform::FromWide(value.bstrVal) : std::u16string();
        case VT_BOOL:
            return value.boolVal ? u"true" : u"false";
        case VT_I2:
            return Number("%lld", static_cast<unsigned long long>(static_cast<long long>(value.iVal)));
        case VT_I4:
        case VT_INT:
            return Number("%lld", static_cast<unsigned long long>(static_cast<long long>(value.lVal)));
        case VT_I8:
            return Number("%lld", static_cast<unsigned long long>(value.hVal.QuadPart));
        case VT_UI1:
            return Number("%llu", value.bVal);
        case VT_UI2:
            return Number("%llu", value.uiVal);
        case VT_UI4:
        case VT_UINT:
            return Number("%llu", value.ulVal);
        case VT_UI8:
            return Number("%llu", value.uhVal.QuadPart);
        case VT_FILETIME:
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 2 give 4294967298.
            return Number("%llu", (static_cast<unsigned long long>(value.filetime.dwHighDateTime) << 32) |
                                      value.filetime.dwLowDateTime);
        case VT_CLSID:
            return value.puuid ? GuidText(*value.puuid) : std::u16string();
        default:
            // Vectors end here too, since their flag is part of vt: VT_VECTOR with VT_LPWSTR is
            // 4096 + 31, shown as (type 4127).
            return Number("(type %llu)", value.vt);
    }
}

}  // namespace

HRESULT OpenSystemPropertyStore(const wchar_t* path, GETPROPERTYSTOREFLAGS flags, IPropertyStore** store) {
    // Loaded once and kept for the process.
    static const GetStoreFunction function = [] {
        const HMODULE shell = ::LoadLibraryW(L"shell32.dll");
        return shell ? reinterpret_cast<GetStoreFunction>(
                           reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetPropertyStoreFromParsingName")))
                     : nullptr;
    }();
    // A failed lookup is kept as well, so later calls end here without another try.
    if (!function) return E_NOTIMPL;
    return function(path, nullptr, flags, IID_IPropertyStore, reinterpret_cast<void**>(store));
}

PropertyStoreReport ReadPropertyStore(IPropertyStore* store) {
    PropertyStoreReport report;
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "PROPVARIANT:%d PROPVARIANT_WOW:%d", static_cast<int>(sizeof(PROPVARIANT)),
                  static_cast<int>(sizeof(PROPVARIANT)));
    report.sizes = Narrow(sizes);
    DWORD count = 0;
    // Without a store or a count the loop does not run, and the report still comes back with the
    // summary "0 c2:0".
    if (!store || FAILED(store->GetCount(&count))) count = 0;
    std::u16string lines;
    int read = 0;
    for (DWORD i = 0; i < count; ++i) {
        PROPERTYKEY key{};
        if (FAILED(store->GetAt(i, &key))) continue;
        PropertyValue value;
        if (FAILED(store->GetValue(key, &value.value))) continue;
        ++read;
        // The number is the store's index, not a running count, so an unreadable property leaves a
        // gap in the list.
        lines += Number("%llu.) ", i) + KeyText(key) + u" : " + ValueText(value.value) + u"\r\n";
    }
    char summary[64];
    std::snprintf(summary, sizeof summary, "%lu c2:%d", static_cast<unsigned long>(count), read);
    report.values = Narrow(summary) + u"\r\n\r\n" + lines + u"\r\n--\r\n";
    return report;
}

std::optional<PropertyStoreReport> ShowPropertyStore(std::u16string_view path, const PropertyStoreOpener& open,
                                                     const MessageBoxShower& box) {
    try {
        // The shell's property handlers want COM; the interface thread has it already, another
        // thread gets it for the call.
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Each successful CoInitializeEx needs its CoUninitialize, and that includes S_FALSE on a
        // thread that already has COM in this mode. On a thread in a single-threaded apartment the
        // call fails; COM is usable there already and must not be ended here.
        struct ComEnd {
            bool started;
            ~ComEnd() {
                if (started) ::CoUninitialize();
            }
        } comEnd{SUCCEEDED(com)};
        const std::wstring file = platform::ToWide(path);
        // Declared after comEnd and so destroyed before it: the store is released while COM is
        // still up.
        Microsoft::WRL::ComPtr<IPropertyStore> store;
        // A diagnostic only looks: the store is opened for reading and never committed.
        if (!open || FAILED(open(file.c_str(), GPS_DEFAULT, store.GetAddressOf())) || !store) return std::nullopt;
        PropertyStoreReport report = ReadPropertyStore(store.Get());
        if (box) {
            box(report.sizes, u"");
            box(report.values, u"");
        }
        return report;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace transfer
