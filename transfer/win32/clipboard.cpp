#include "transfer/win32/clipboard.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/win32/gdiplus_images.h"
#include "platform/file_system.h"
#include "platform/win32/handles.h"
#include "platform/system_info.h"
#include "platform/win32/wide.h"
#include "transfer/base64.h"

namespace transfer {
namespace {

constexpr char16_t kClipboardFileName[] = u"FSAFAA___ToClipBoard.jpg";
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest file a copy reads: the 32-bit file size.
constexpr std::size_t kMaxCopyBytes = 0xFFFFFFFFu;

// The clipboard, open from construction to destruction.
class ClipboardSession {
public:
    // The clipboard is opened for the owner window: opened for no window, EmptyClipboard leaves it
    // without owner and SetClipboardData then fails.
    explicit ClipboardSession(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
    ~ClipboardSession() {
        if (open_) ::CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    bool Open() const { return open_; }

private:
    bool open_;
};

// A movable block holding the bytes; empty when memory ran out.
platform::GlobalMemory BlockWith(const void* bytes, std::size_t size, UINT flags) {
    platform::GlobalMemory block(::GlobalAlloc(flags, size));
    if (!block) return block;
    void* target = ::GlobalLock(block.get());
    if (!target) return platform::GlobalMemory();
    if (size > 0) std::memcpy(target, bytes, size);
    ::GlobalUnlock(block.get());
    return block;
}

// Hands the block to the clipboard, which owns it from then on when that succeeds.
bool HandOver(UINT format, platform::GlobalMemory block) {
    if (!block || !::SetClipboardData(format, block.get())) return false;
    block.release();  // the clipboard owns it now
    return true;
}

}  // namespace

void SystemMessageBox(std::u16string_view text, std::u16string_view caption) {
    const std::wstring body = platform::ToWide(text);
    const std::wstring title = platform::ToWide(caption);
    // No caption text: the system's default caption.
    ::MessageBoxW(nullptr, body.c_str(), caption.empty() ? nullptr : title.c_str(), MB_OK);
}

std::u16string ClipboardTempFile() {
    std::u16string folder = platform::TempFolder();
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder + kClipboardFileName;
}

UINT PngClipboardFormat() { return ::RegisterClipboardFormatW(L"PNG"); }

int CopyBitmapFileToClipboard(HWND owner, std::u16string_view path) {
    std::vector<std::uint8_t> bytes;
    if (platform::ReadWholeFile(path, imaging::kMaxImageBytes, &bytes) != platform::FileReadStatus::kOk) return 0;
    const imaging::MemoryBitmap bitmap = imaging::LoadBitmapFromMemory(bytes);
    if (!bitmap) return 0;
    const imaging::GdiBitmap picture = imaging::BitmapToHBITMAP(bitmap.get());
    if (!picture) return 1;
    const ClipboardSession clipboard(owner);
    if (!clipboard.Open()) return 1;
    ::EmptyClipboard();
    imaging::GdiBitmap copy(static_cast<HBITMAP>(::CopyImage(picture.get(), IMAGE_BITMAP, 0, 0, 0)));
    if (copy && ::SetClipboardData(CF_BITMAP, copy.get())) copy.release();  // the clipboard owns it now
    // CF_BITMAP has no transparency; the PNG's own bytes keep it for the programs that read them.
    const bool png =
        bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
    const UINT pngFormat = png ? PngClipboardFormat() : 0;
    if (pngFormat != 0) HandOver(pngFormat, BlockWith(bytes.data(), bytes.size(), GMEM_MOVEABLE));
    return 1;
}

std::u16string EncodeFileBase64(std::u16string_view path, const MessageBoxShower& box) {
    try {
        std::vector<std::uint8_t> bytes;
        if (platform::ReadWholeFile(path, kMaxCopyBytes, &bytes) != platform::FileReadStatus::kOk) {
            if (box) box(path, u"Error1!");
            return {};
        }
        return EncodeBase64(bytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool CopyTextToClipboard(HWND owner, std::u16string_view text) {
    if (text.empty()) return false;
    const ClipboardSession clipboard(owner);
    if (!clipboard.Open()) return false;
    ::EmptyClipboard();
    // The text and its terminator straight into the block: a large text is not copied once more.
    const std::size_t bytes = 2 * (text.size() + 1);
    platform::GlobalMemory block(::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes));
    if (!block) return false;
    auto* target = static_cast<char16_t*>(::GlobalLock(block.get()));
    if (!target) return false;
    std::memcpy(target, text.data(), 2 * text.size());
    target[text.size()] = u'\0';
    ::GlobalUnlock(block.get());
    return HandOver(CF_UNICODETEXT, std::move(block));
}

}  // namespace transfer
