/*
 * Turns drag records into empty files and a CF_HDROP block that lists them, stores both in a
 * DragDataObject and runs the OLE drag loop on it. The list must be complete before the loop
 * starts. The object calls the writer when the button is released over an accepting target, so the
 * files are filled while DoDragDrop is still running.
 */
#include "transfer/win32/drag_out.h"

#include <cstring>
#include <new>

#include <wrl/client.h>

#include "catalogue/image_scan.h"
#include "imaging/win32/gdiplus_images.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "transfer/drop_files.h"

namespace transfer {

std::u16string DragFolder() { return catalogue::TempImageFolder() + u"Tmp_img\\"; }

bool BuildDropFiles(DragDataObject& object, std::vector<DragRecord> records) {
    try {
        std::vector<std::u16string> paths;
        paths.reserve(records.size());
        for (const DragRecord& record : records) {
            const std::wstring path = platform::ToWide(record.fullPath);
            // Empty until the drop: a cancelled drag extracts nothing.
            const platform::FileHandle placeholder(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            paths.push_back(record.fullPath);
        }
        // Moved only now, after the loop above has read the paths; records must not be used below.
        object.SetRecords(std::move(records));
        const std::vector<std::uint8_t> bytes = DropFilesBlock(paths);
        // Movable memory, as OLE expects of a TYMED_HGLOBAL medium.
        platform::GlobalMemory block(::GlobalAlloc(GHND, bytes.size()));
        if (!block) return false;
        void* target = ::GlobalLock(block.get());
        if (!target) return false;
        std::memcpy(target, bytes.data(), bytes.size());
        ::GlobalUnlock(block.get());
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        // Only lent at first: if SetData fails, block still frees the memory on return.
        medium.hGlobal = block.get();
        if (FAILED(object.SetData(&format, &medium, TRUE))) return false;
        block.release();  // the object owns it now
        object.SetHasData();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void RunDrag(std::vector<DragRecord> records, DragDataObject::FileWriter writer) {
    const Microsoft::WRL::ComPtr<DragDataObject> object = DragDataObject::Create(std::move(writer));
    if (!object || !BuildDropFiles(*object.Get(), std::move(records)) || !object->HasData()) return;
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(object.Get(), object.Get(), DROPEFFECT_COPY, &effect);
}

}  // namespace transfer
