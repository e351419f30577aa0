#pragma once

#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <functional>
#include <vector>

#include <wrl/client.h>

#include "platform/win32/handles.h"
#include "transfer/drag_records.h"

namespace transfer {

// The data and the drop source of a drag out of the image list: a COM object that offers stored
// formats (the file list CF_HDROP) and, when the user releases the button over a target that
// accepted the drop, writes every record's file before the target reads them.
//
// Reference counted: it lives until the last reference goes, also when a drop target keeps one
// after the drag. Interface thread only (the drag loop's thread).
class DragDataObject final : public IDataObject, public IDropSource {
public:
    // Writes one record's file (the extraction of its item). Called on the drop, in record order.
    using FileWriter = std::function<void(const DragRecord& record)>;

    // A new object, its one reference held by the pointer; null when memory ran out.
    static Microsoft::WRL::ComPtr<DragDataObject> Create(FileWriter writer);

    void SetRecords(std::vector<DragRecord> records) { records_ = std::move(records); }
    const std::vector<DragRecord>& Records() const { return records_; }
    bool HasData() const { return hasData_; }
    void SetHasData() { hasData_ = true; }
    DWORD LastEffect() const { return lastEffect_; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDataObject
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP DUnadvise(DWORD connection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advises) override;

    // IDropSource
    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    STDMETHODIMP GiveFeedback(DWORD effect) override;

private:
    explicit DragDataObject(FileWriter writer) : writer_(std::move(writer)) {}
    ~DragDataObject();

    struct Offered {
        FORMATETC format;
        platform::StgMedium medium;
    };
    // The offered entry a request names, or the error the request gets.
    HRESULT Find(const FORMATETC* format, Offered** found);

    // The pointer Create returns takes the first reference.
    std::atomic<ULONG> references_{0};
    std::vector<Offered> offered_;
    std::vector<DragRecord> records_;
    FileWriter writer_;
    bool hasData_ = false;
    bool written_ = false;
    DWORD lastEffect_ = DROPEFFECT_NONE;
};

}  // namespace transfer
