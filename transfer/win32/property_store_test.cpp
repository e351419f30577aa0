/*
 * Checks ShowPropertyStore against a fake store and recording callbacks, so that neither a real
 * file nor a real message box is needed. In the first test the opener hands out the fake, and the
 * flags, both texts, the attempted changes and the reference count are compared afterwards. In the
 * second the opener fails, and neither a report nor a box may come of it.
 */
#include "transfer/win32/property_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr GUID kFormat = {0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};

// A read-only store with three properties, the second of which cannot be read; it records every
// attempt to change it.
class FakeStore final : public IPropertyStore {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IPropertyStore) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Never deletes: the store lives on the test's stack, and the count is only there to be
    // compared.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetCount(DWORD* count) override {
        *count = 3;
        return S_OK;
    }
    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY* key) override {
        if (index > 2) return E_INVALIDARG;
        *key = PROPERTYKEY{kFormat, 10 + index};
        return S_OK;
    }
    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        PropVariantInit(value);
        // Indexes 0, 1 and 2 carry the ids 10, 11 and 12, so this is the middle property; its
        // failure must not end the reading.
        if (key.pid == 11) return E_FAIL;
        if (key.pid == 10) {
            value->vt = VT_LPWSTR;
            // PropVariantClear frees the string with CoTaskMemFree, so it has to come from the COM
            // allocator. The size covers 11 wide characters, terminator included.
            value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(L"image1.png")));
            std::wmemcpy(value->pwszVal, L"image1.png", 11);
        } else {
            value->vt = VT_UI4;
            value->ulVal = 640;
        }
        return S_OK;
    }
    STDMETHODIMP SetValue(REFPROPERTYKEY, REFPROPVARIANT) override {
        ++changes;
        return E_FAIL;
    }
    STDMETHODIMP Commit() override {
        ++changes;
        return E_FAIL;
    }
    // The first reference stands for the test itself.
    ULONG references = 1;
    int changes = 0;
};

TEST(ShowPropertyStore, OpensForReadingShowsBothBoxesAndNeverCommits) {
    FakeStore store;
    std::vector<GETPROPERTYSTOREFLAGS> opened;
    std::vector<std::u16string> shown;
    const auto report = transfer::ShowPropertyStore(
        u"C:\\t\\diagnostic.png",
        [&](const wchar_t* path, GETPROPERTYSTOREFLAGS flags, IPropertyStore** out) {
            EXPECT_STREQ(path, L"C:\\t\\diagnostic.png");
            opened.push_back(flags);
            // The caller receives a reference of its own and has to release it; the count is then
            // back at 1.
            store.AddRef();
            *out = &store;
            return S_OK;
        },
        [&](std::u16string_view text, std::u16string_view caption) {
            EXPECT_TRUE(caption.empty());
            shown.emplace_back(text);
        });
    ASSERT_TRUE(report);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], GPS_DEFAULT);
    EXPECT_EQ(store.changes, 0);
    EXPECT_EQ(store.references, 1u);
    const std::u16string key = u"{B725F130-47EF-101A-A5F1-02608C9EEBAC}";
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], u"PROPVARIANT:" + std::u16string(sizeof(PROPVARIANT) == 24 ? u"24" : u"16") +
                            u" PROPVARIANT_WOW:" + (sizeof(PROPVARIANT) == 24 ? u"24" : u"16"));
    // The store counts 3 properties and 2 were read. The line for index 1 is missing, and the last
    // one keeps its index 2.
    EXPECT_EQ(shown[1], u"3 c2:2\r\n\r\n0.) " + key + u" 10 : image1.png\r\n2.) " + key + u" 12 : 640\r\n\r\n--\r\n");
}

TEST(ShowPropertyStore, StoreThatCannotBeOpenedShowsNothing) {
    int boxes = 0;
    const auto report = transfer::ShowPropertyStore(
        u"C:\\t\\missing.png",
        [](const wchar_t*, GETPROPERTYSTOREFLAGS, IPropertyStore** out) {
            *out = nullptr;
            return E_FAIL;
        },
        [&](std::u16string_view, std::u16string_view) { ++boxes; });
    EXPECT_FALSE(report);
    EXPECT_EQ(boxes, 0);
}

}  // namespace
