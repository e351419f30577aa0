#!/usr/bin/env bash
# Keeps Windows out of the portable code: outside app/ and the win32/ folders no file includes a
# Windows header or names a Windows type.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#[[:space:]]*include[[:space:]]*<(windows|winbase|winuser|shlobj|shellapi|objbase|ole2|commctrl|gdiplus|io)\.h>|\b(HWND|HANDLE|DWORD|FILETIME|HINSTANCE|LPARAM|WPARAM)\b'
hits=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.c' |
    grep -v -E '^(app/|build/)|(^|/)win32/' | while read -r file; do [ -f "$file" ] && echo "$file"; done |
    xargs -r grep -n -E "$pattern" || true)
if [ -n "$hits" ]; then
    echo "Windows headers or types in portable code:" >&2
    echo "$hits" >&2
    exit 1
fi
