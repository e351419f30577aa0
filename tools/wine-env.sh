# Environment for the project's private Wine prefix (sourced by wine.sh and wine-run.sh).
KELVASTO_DEPS=${KELVASTO_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvasto}
export WINEPREFIX=$KELVASTO_DEPS/wine-prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No menu entries written into the home folder; mscoree (Mono) is not needed. mshtml stays: without
# it the registry has no "Content Type" values.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree="
# Any other locale breaks non-ASCII arguments and file names.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
