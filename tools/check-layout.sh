#!/usr/bin/env bash
# Keeps the folders' layers apart. Outside app/ and the win32/ folders no file includes a Windows
# header or names a Windows type; a lower layer includes nothing of a layer above it.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.c' |
    grep -v -E '^build/' | while read -r file; do [ -f "$file" ] && echo "$file"; done)
status=0

pattern='#[[:space:]]*include[[:space:]]*<(windows|winbase|winuser|shlobj|shellapi|objbase|ole2|commctrl|gdiplus|io)\.h>|\b(HWND|HANDLE|DWORD|FILETIME|HINSTANCE|LPARAM|WPARAM)\b'
hits=$(echo "$sources" | grep -v -E '^app/|(^|/)win32/' | xargs -r grep -n -E "$pattern" || true)
if [ -n "$hits" ]; then
    echo "Windows headers or types in portable code:" >&2
    echo "$hits" >&2
    status=1
fi

# folder: the folders above it, which it must not include. The pattern filters sit below the
# catalogue and the document collection above it; only the program's own benchmark reaches into app/.
layers=(
    'filters/:intake|catalogue|export|imaging|engine|app'
    'catalogue/:intake|export|engine|app'
    'usage/:catalogue|filters|intake|imaging|export|engine|settings|shell|tools|app'
    'intake/:export|engine|app'
    '(archive|i18n|imaging|export|engine|settings|shell|platform|tools|tests|fuzz)/|bench/[^/]*$:app'
)
for layer in "${layers[@]}"; do
    folder=${layer%%:*}
    above=${layer#*:}
    hits=$(echo "$sources" | grep -E "^($folder)" | xargs -r grep -n -E "#[[:space:]]*include[[:space:]]*\"($above)/" || true)
    if [ -n "$hits" ]; then
        echo "Includes from a layer above ($layer):" >&2
        echo "$hits" >&2
        status=1
    fi
done
exit $status
