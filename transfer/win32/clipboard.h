#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

// The clipboard writers of the image list's copy commands. Interface thread.
namespace transfer {

// Shows a message box without owner (text, caption); tests record it instead.
using MessageBoxShower = std::function<void(std::u16string_view text, std::u16string_view caption)>;
void SystemMessageBox(std::u16string_view text, std::u16string_view caption);

// The user's temporary folder + "FSAFAA___ToClipBoard.jpg": where a copy extracts its item, whatever
// the picture's type.
std::u16string ClipboardTempFile();

// The registered clipboard format "PNG", which programs that keep transparency read.
UINT PngClipboardFormat();

// Decodes the picture file and puts it on the clipboard (opened for owner) as CF_BITMAP; a PNG
// file is offered with its own bytes as "PNG" as well. 1 after a successful load, also when the
// clipboard could not be opened or the picture gave no bitmap; 0 when the file gave none.
int CopyBitmapFileToClipboard(HWND owner, std::u16string_view path);

// The Base64 text of the file's bytes. When the file cannot be read: the box (text path, caption
// "Error1!") and an empty text.
std::u16string EncodeFileBase64(std::u16string_view path, const MessageBoxShower& box);

// Replaces the clipboard's contents (opened for owner) with the text as CF_UNICODETEXT. An empty
// text leaves the clipboard unchanged. True when the text is on the clipboard.
bool CopyTextToClipboard(HWND owner, std::u16string_view text);

}  // namespace transfer
