#include "platform/console.h"

// windows.h comes first: shellapi.h relies on its definitions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace platform {

std::vector<std::u16string> CommandLineArguments(int, char**) {
    // argv of main holds the arguments converted to the ANSI code page; the wide command line
    // keeps characters that code page lacks.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const LocalMemory argumentBlock(wide);
    std::vector<std::u16string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(FromWide(wide[i]));
    return arguments;
}

bool SetBinaryStandardOutput() { return ::_setmode(::_fileno(stdout), _O_BINARY) != -1; }

}  // namespace platform
