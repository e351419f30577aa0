#pragma once

#include <string>
#include <vector>

// What a command-line program needs from its console: its arguments as UTF-16 and a standard output
// that passes bytes through unchanged.
namespace platform {

// The arguments after the program name. Windows: taken from the wide command line, so no argument
// passes through a code page (argc and argv are not used); elsewhere argv is read as UTF-8.
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);

// Puts standard output into binary mode (Windows writes LF as CR LF otherwise); false on failure.
bool SetBinaryStandardOutput();

}  // namespace platform
