#include "imaging/win32/shell_thumbnails.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <thumbcache.h>
#include <wrl/client.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace imaging {
namespace {

// The thumbnail cache's class and interface ids (the import library of this tool chain lacks them).
constexpr CLSID kLocalThumbnailCache = {0x50ef4544, 0xac9f, 0x4a8e, {0xb2, 0x1b, 0x8a, 0x26, 0x18, 0x0d, 0xb1, 0x3f}};
constexpr IID kThumbnailCacheInterface = {0xf676c15d, 0x596a, 0x4ce2, {0x82, 0x34, 0x33, 0x99, 0x6f, 0x44, 0x5d, 0xb1}};

using Microsoft::WRL::ComPtr;

using CreateItemFromIdList = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, REFIID, void**);

// The process-wide thumbnail cache object: made on the first paint and kept. Its existence
// decides whether the source is tried at all.
class ThumbnailCacheAvailability {
public:
    // The first call decides for the whole process, a failure included, and concurrent first
    // callers wait in call_once. So the first caller's thread must already have COM initialised.
    bool Available() {
        std::call_once(once_, [this] {
            IThumbnailCache* cache = nullptr;
            if (SUCCEEDED(CoCreateInstance(kLocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER,
                                           kThumbnailCacheInterface, reinterpret_cast<void**>(&cache)))) {
                kept_ = cache;  // kept until the process ends
            }
            // The function is looked up at run time, as older systems lack it.
            if (const HMODULE shell = GetModuleHandleW(L"shell32.dll")) {
                createItem_ = reinterpret_cast<CreateItemFromIdList>(
                    reinterpret_cast<void*>(GetProcAddress(shell, "SHCreateItemFromIDList")));
            }
        });
        return kept_ != nullptr && createItem_ != nullptr;
    }
    // Holds the function only once Available has run, so ask that first.
    CreateItemFromIdList CreateItem() const { return createItem_; }

private:
    std::once_flag once_;
    IThumbnailCache* kept_ = nullptr;
    CreateItemFromIdList createItem_ = nullptr;
};

ThumbnailCacheAvailability& CacheAvailability() {
    static ThumbnailCacheAvailability availability;
    return availability;
}

}  // namespace

GdiBitmap ThumbnailFromCache(std::u16string_view file, int size) {
    ThumbnailCacheAvailability& availability = CacheAvailability();
    if (size <= 0 || !availability.Available()) return GdiBitmap();
    const std::wstring path = platform::ToWide(file);
    const platform::ItemIdList idList(ILCreateFromPathW(path.c_str()));
    if (!idList) return GdiBitmap();
    ComPtr<IShellItem> item;
    if (FAILED(availability.CreateItem()(idList.get(), IID_IShellItem, &item)) || !item) return GdiBitmap();
    ComPtr<IThumbnailCache> cache;
    if (FAILED(CoCreateInstance(kLocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER, kThumbnailCacheInterface,
                                &cache)) ||
        !cache) {
        return GdiBitmap();
    }
    ComPtr<ISharedBitmap> shared;
    if (FAILED(cache->GetThumbnail(item.Get(), static_cast<UINT>(size), WTS_FORCEEXTRACTION | WTS_SCALETOREQUESTEDSIZE,
                                   &shared, nullptr, nullptr)) ||
        !shared) {
        return GdiBitmap();
    }
    // Our own copy: the shared bitmap goes with its object.
    HBITMAP bitmap = nullptr;
    if (FAILED(shared->GetSharedBitmap(&bitmap)) || !bitmap) return GdiBitmap();
    return GdiBitmap(static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

GdiBitmap ThumbnailFromExtractor(std::u16string_view file, int size) {
    const std::size_t slash = file.find_last_of(u'\\');
    if (size <= 0 || slash == std::u16string_view::npos || slash + 1 >= file.size()) return GdiBitmap();
    std::wstring folder = platform::ToWide(file.substr(0, slash));
    std::wstring name = platform::ToWide(file.substr(slash + 1));
    // "C:" alone names the current folder of the drive; the root is meant.
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';

    ComPtr<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return GdiBitmap();
    PIDLIST_RELATIVE parsedFolder = nullptr;
    const HRESULT folderParsed =
        desktop->ParseDisplayName(nullptr, nullptr, folder.data(), nullptr, &parsedFolder, nullptr);
    const platform::ItemIdList folderList(parsedFolder);
    if (FAILED(folderParsed) || !folderList) return GdiBitmap();
    ComPtr<IShellFolder> shellFolder;
    const HRESULT bound = desktop->BindToObject(folderList.get(), nullptr, IID_IShellFolder, &shellFolder);
    if (FAILED(bound) || !shellFolder) return GdiBitmap();
    PIDLIST_RELATIVE parsedName = nullptr;
    const HRESULT nameParsed =
        shellFolder->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &parsedName, nullptr);
    const platform::ItemIdList nameList(parsedName);
    if (FAILED(nameParsed) || !nameList) return GdiBitmap();
    ComPtr<IExtractImage> extractor;
    PCUITEMID_CHILD child = nameList.get();
    const HRESULT found = shellFolder->GetUIObjectOf(nullptr, 1, &child, IID_IExtractImage, nullptr, &extractor);
    if (FAILED(found) || !extractor) return GdiBitmap();
    wchar_t location[MAX_PATH] = {};
    DWORD priority = 0;
    SIZE wanted{size, size};
    DWORD flags = IEIFLAG_CACHE | IEIFLAG_OFFLINE | IEIFLAG_QUALITY;
    const HRESULT located = extractor->GetLocation(location, MAX_PATH, &priority, &wanted, 32, &flags);
    if (FAILED(located) && located != E_PENDING) return GdiBitmap();
    HBITMAP bitmap = nullptr;
    if (FAILED(extractor->Extract(&bitmap)) || !bitmap) return GdiBitmap();
    return GdiBitmap(bitmap);
}

GdiBitmap ThumbnailFromDecoder(std::u16string_view file, std::int64_t maxPixels) {
    const BitmapPtr decoded = LoadBitmapFromFile(file, false);
    const std::optional<ImageSize> size = BitmapSize(decoded.get());
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, too much for an int. A picture of
    // exactly maxPixels passes.
    if (!size || static_cast<std::int64_t>(size->width) * static_cast<std::int64_t>(size->height) > maxPixels) {
        return GdiBitmap();
    }
    return BitmapToHBITMAP(decoded.get());
}

std::vector<BitmapSource> SystemBitmapSources(std::int64_t maxPixels) {
    return {ThumbnailFromCache, ThumbnailFromExtractor,
            [maxPixels](std::u16string_view file, int) { return ThumbnailFromDecoder(file, maxPixels); }};
}

GdiBitmap FirstBitmap(const std::vector<BitmapSource>& sources, std::u16string_view file, int size) {
    for (const BitmapSource& source : sources) {
        // The try stands inside the loop, so an exception costs only the one source and the next
        // is still asked.
        try {
            GdiBitmap bitmap = source(file, size);
            if (bitmap) return bitmap;
        } catch (...) {
            // A source that fails in any way is passed over.
        }
    }
    return GdiBitmap();
}

}  // namespace imaging
