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
# Every system handle of the program is released by its wrapper in platform/win32/handles.h: no
# release call by hand elsewhere in the program. Tests that play a drop target release what they are
# handed themselves (that release is what they check), so test files are left out; the one reference
# a stored medium carries back to the drag object is given back by hand (mingw-w64's ComPtr::Attach
# adds a reference, so no ComPtr can adopt it).
release='\b(DeleteObject|DestroyMenu|DestroyIcon|GlobalFree|LocalFree|CoTaskMemFree|ILFree|DeleteDC|ReleaseDC|ImageList_Destroy|RegCloseKey|FindClose|DragFinish|FreeLibrary|ReleaseStgMedium)\(|->Release\(\)'
hits=$(echo "$sources" | grep -v -E '^platform/win32/handles\.h$|_test\.cpp$|(^|/)test_[^/]*$|^tests/' |
    xargs -r grep -n -E "$release" | grep -v -F 'transfer/win32/drag_data_object.cpp:' || true)
hand=$(grep -c -E "$release" transfer/win32/drag_data_object.cpp || true)
if [ -n "$hits" ] || [ "$hand" != 1 ]; then
    echo "Release calls outside the handle wrappers (platform/win32/handles.h):" >&2
    echo "${hits:-transfer/win32/drag_data_object.cpp: $hand release calls, 1 expected}" >&2
    status=1
fi
exit $status
