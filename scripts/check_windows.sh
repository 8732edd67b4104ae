#!/usr/bin/env bash
# Compiles the Windows-only code with the MinGW-w64 cross compiler as a syntax and type
# check (-fsyntax-only, nothing is linked): every *_win.cpp, and every other source with
# a Windows branch (_WIN32, Q_OS_WIN). Qt's Linux headers serve: they select their
# Windows declarations from the compiler's own macros. Run by test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++
command -v "$compiler" > /dev/null || {
    echo "$compiler is missing (package g++-mingw-w64-x86-64; scripts/install_deps.sh installs it)" >&2
    exit 1
}
qt="$(pkg-config --variable=includedir Qt5Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt5)"

# Only portable header-only or plain-C headers from the host: never /usr/include itself,
# whose C library headers would shadow the cross compiler's.
extra=$(mktemp -d)
trap 'rm -rf "$extra"' EXIT
ln -s /usr/include/nlohmann "$extra/nlohmann"
ln -s /usr/include/hidapi "$extra/hidapi"
version=$(sed -n 's/^project(kelo_zq VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/" src/version.h.in > "$extra/kelo_version.h"

mapfile -t sources < <({
    find src emulator -name '*_win.cpp'
    grep -rlE '_WIN32|Q_OS_WIN' src emulator --include='*.cpp'
} | sort -u)

status=0
for source in "${sources[@]}"; do
    # Qt's exported inline functions warn about dllimport when Qt itself is not being
    # built for Windows: that is the header set, not our code.
    if "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes \
        -DUNICODE -D_UNICODE -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB \
        -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" \
        -Isrc -I. -I"$extra" "$source"; then
        echo "ok      $source"
    else
        echo "FAILED  $source" >&2
        status=1
    fi
done
[ ${#sources[@]} -gt 0 ] || { echo "no Windows sources found" >&2; status=1; }
exit $status
