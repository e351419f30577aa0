#include "transfer/win32/drag_data_object.h"

#include <shlobj.h>

#include <new>
#include <utility>

namespace transfer {

Microsoft::WRL::ComPtr<DragDataObject> DragDataObject::Create(FileWriter writer) {
    return Microsoft::WRL::ComPtr<DragDataObject>(new (std::nothrow) DragDataObject(std::move(writer)));
}

DragDataObject::~DragDataObject() = default;

STDMETHODIMP DragDataObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
    } else if (iid == IID_IDropSource) {
        *object = static_cast<IDropSource*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) DragDataObject::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) DragDataObject::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT DragDataObject::Find(const FORMATETC* format, Offered** found) {
    if (!format) return E_INVALIDARG;
    if (format->ptd) return DV_E_DVTARGETDEVICE;
    for (Offered& entry : offered_) {
        if (entry.format.cfFormat != format->cfFormat || entry.format.dwAspect != format->dwAspect ||
            entry.format.lindex != format->lindex) {
            continue;
        }
        if ((format->tymed & entry.format.tymed) == 0) return DV_E_TYMED;
        if (found) *found = &entry;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

STDMETHODIMP DragDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!medium) return E_POINTER;
    Offered* entry = nullptr;
    const HRESULT result = Find(format, &entry);
    if (FAILED(result)) return result;
    // The stored medium itself: the receiver's ReleaseStgMedium releases the owner named in it
    // (this object, or the owner the medium came with), or the extra reference on a stream or
    // storage, never the stored data.
    *medium = entry->medium.get();
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->AddRef();
    } else if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
        medium->pstm->AddRef();
    } else if (medium->tymed == TYMED_ISTORAGE && medium->pstg) {
        medium->pstg->AddRef();
    } else {
        medium->pUnkForRelease = static_cast<IDataObject*>(this);
        AddRef();
    }
    return S_OK;
}

STDMETHODIMP DragDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP DragDataObject::QueryGetData(FORMATETC* format) { return Find(format, nullptr); }

STDMETHODIMP DragDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DragDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    if (!release) return E_NOTIMPL;
    if (!format || !medium) return E_INVALIDARG;
    // A target device would need a copy of its own; the program offers none.
    if (format->ptd) return DV_E_DVTARGETDEVICE;
    Offered* entry = nullptr;
    for (Offered& offered : offered_) {
        if (offered.format.cfFormat == format->cfFormat && offered.format.dwAspect == format->dwAspect &&
            offered.format.lindex == format->lindex) {
            entry = &offered;
            break;
        }
    }
    if (!entry) {
        try {
            entry = &offered_.emplace_back();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    entry->format = *format;
    entry->format.tymed = medium->tymed;
    entry->medium.reset(*medium);
    // A medium whose owner is this object would keep the object alive for ever: the reference it
    // carries is given back at once. By hand: mingw-w64's ComPtr::Attach adds a reference of its
    // own, so no ComPtr can adopt this one.
    IUnknown*& owner = entry->medium.get().pUnkForRelease;
    if (owner == static_cast<IDataObject*>(this) || owner == static_cast<IDropSource*>(this)) {
        std::exchange(owner, nullptr)->Release();
    }
    return S_OK;
}

STDMETHODIMP DragDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    try {
        std::vector<FORMATETC> copy;
        copy.reserve(offered_.size());
        for (const Offered& entry : offered_) copy.push_back(entry.format);
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(copy.size()), copy.data(), formats);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP DragDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP DragDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
STDMETHODIMP DragDataObject::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

STDMETHODIMP DragDataObject::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    if (keyState & MK_LBUTTON) return S_OK;
    // Released where no target accepted the drop: nothing is extracted.
    if (lastEffect_ == DROPEFFECT_NONE) return DRAGDROP_S_CANCEL;
    // The files are complete before the target's Drop reads them.
    if (!written_) {
        written_ = true;
        for (const DragRecord& record : records_) {
            try {
                if (writer_) writer_(record);
            } catch (...) {
                // The target gets the empty placeholder of this record, the others go on.
            }
        }
    }
    return DRAGDROP_S_DROP;
}

STDMETHODIMP DragDataObject::GiveFeedback(DWORD effect) {
    lastEffect_ = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

}  // namespace transfer
