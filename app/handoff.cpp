/*
 * Holds both ends of the hand-off. The sender looks for a window that answers the activation
 * message and sends it the command line with its terminating zero counted in cbData; the receiver
 * takes the text out only after checking the record against that form.
 */
#include "app/handoff.h"

#include <cstring>
#include <vector>

#include "platform/win32/wide.h"

namespace app {

std::optional<std::u16string> ReadHandOffText(const COPYDATASTRUCT* record) {
    if (!record || record->dwData != kHandOffId || !record->lpData) return std::nullopt;
    if (record->cbData < sizeof(char16_t) || record->cbData % sizeof(char16_t) != 0) return std::nullopt;
    const std::size_t units = record->cbData / sizeof(char16_t);
    // The sender's buffer need not be aligned for char16_t: copy before reading.
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), record->lpData, record->cbData);
    // For the units a, b, 0, c this gives 2 and the text "ab".
    const std::size_t end = text.find(u'\0');
    if (end == std::u16string::npos) return std::nullopt;
    text.resize(end);
    return text;
}

namespace {

struct Search {
    UINT message = 0;
    HWND found = nullptr;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, search->message, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 10000, &answer);
    if (sent != 0 && answer == search->message) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool HandOffToRunningInstance(UINT activationMessage, std::u16string_view commandLine) {
    // Windows commonly answer an unknown message with 0, so an id of 0 would match the first one
    // that ignores it.
    if (activationMessage == 0) return false;
    Search search;
    search.message = activationMessage;
    // Stopping at a match makes EnumWindows return FALSE, so search.found decides and not its
    // result.
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;

    std::vector<char16_t> text(commandLine.begin(), commandLine.end());
    text.push_back(u'\0');
    COPYDATASTRUCT record{};
    record.dwData = kHandOffId;
    record.cbData = static_cast<DWORD>(text.size() * sizeof(char16_t));
    record.lpData = text.data();
    // Sending waits for the receiver, so the local buffer lives long enough.
    const LRESULT answer = SendMessageW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    return answer == kHandOffAnswer;
}

}  // namespace app
