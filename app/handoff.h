#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The single-instance protocol: a later start with arguments finds the running instance by the
// registered message "Kelvasto" and hands its command line over as a WM_COPYDATA record.
namespace app {

inline constexpr wchar_t kInstanceName[] = L"Kelvasto";
// dwData of the record, and the answer that completes a hand-off.
inline constexpr ULONG_PTR kHandOffId = 10100;
inline constexpr LRESULT kHandOffAnswer = 10100;

// Exit codes of the process.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitHandedOver = 45054;
inline constexpr int kExitClosed = 64250;

// The text a hand-off record carries: only for dwData kHandOffId, an even cbData of at least 2 and
// data that hold a zero character within cbData; the text is what comes before that zero.
// Nothing is read beyond cbData.
std::optional<std::u16string> ReadHandOffText(const COPYDATASTRUCT* record);

// Visits every top-level window with the activation message (10 s per window, a hung one is
// skipped) and gives the command line to the first that answers with the message's own id. True
// when that window answered the record with kHandOffAnswer.
bool HandOffToRunningInstance(UINT activationMessage, std::u16string_view commandLine);

}  // namespace app
