#!/usr/bin/env bash
# Runs a Windows executable in the project's Wine prefix; CTest uses it as the cross-compiling
# emulator. The exit code is Wine's, which keeps only the low 8 bits of the program's.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
