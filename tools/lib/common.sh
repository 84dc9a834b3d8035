# Shared by the tools/ scripts: where things live. Source it; it defines variables only.
QZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Caches survive between runs and are shared by every checkout on the machine; they live
# outside the source tree.
QZ_CACHE=${QZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quazelbrook}
QZ_JOBS=${QZ_JOBS:-$(nproc)}
QZ_BUILD=${QZ_BUILD:-$QZ_ROOT/build/x86_64}
# Absolute, as the tests see it (their runner gets the build folder from CMake): the Wine prefix
# is named after this path, and a relative one named another prefix than the tests looked for.
case $QZ_BUILD in /*) ;; *) QZ_BUILD=$PWD/$QZ_BUILD ;; esac
# Each build folder gets its own Wine prefix and server, so that two builds can test at once.
QZ_WINE_ID=$(printf "%s" "$QZ_BUILD" | md5sum | cut -c1-10)
# A prefix of its own beside the build's (tools/run: the program's settings never meet the tests').
[ -z "${QZ_WINE_SUFFIX:-}" ] || QZ_WINE_ID=$QZ_WINE_ID-$QZ_WINE_SUFFIX
# QZ_DPI=144 (or 120, 192): the display density of Windows, in a prefix of its own.
QZ_DPI=${QZ_DPI:-96}
[ "$QZ_DPI" = 96 ] || QZ_WINE_ID=$QZ_WINE_ID-dpi$QZ_DPI
QZ_WINE_DIR=$QZ_CACHE/wine/$QZ_WINE_ID
export CCACHE_DIR=${CCACHE_DIR:-$QZ_CACHE/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
# Paths inside the checkout hash as relative paths, so another clone (CI) reuses the objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$QZ_ROOT}
# Without these ccache refuses every object compiled with a precompiled header (most of ours:
# "could not use precompiled header"), so each build compiled them all again. Our headers define
# no time macros, and the precompiled headers hold system headers only.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64

qz_wine_env() {
  export WINEPREFIX=$QZ_WINE_DIR/prefix
  export HOME=$QZ_WINE_DIR/home
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
  export WINEARCH=win64
  # OpenGL is drawn in software here (Mesa's llvmpipe), by default on a thread per core: the thumb
  # flow, which main windows open at start, then takes every core of a test machine for as long
  # as it draws. One thread draws it well enough.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
}

qz_log() { printf '%s %s\n' "[$(date +%H:%M:%S)]" "$*" >&2; }
