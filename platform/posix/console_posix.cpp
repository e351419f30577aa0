#include "platform/console.h"

#include "platform/utf.h"

namespace platform {

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
    return arguments;
}

bool SetBinaryStandardOutput() {
    return true;  // POSIX streams do not translate line ends
}

}  // namespace platform
