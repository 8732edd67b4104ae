#!/usr/bin/env bash
# Builds the Debian package kelo-zq_<version>-<revision>_<arch>.deb in build/package/
# with Debian's hardening flags (dpkg-buildflags, hardening=+all) and a file-prefix map,
# so the programs keep no path of this machine; the package installs under /usr. Its
# library dependencies are read from the executables by dpkg-shlibdeps. Fails when a
# program still holds the source path or when lintian reports an error or a warning.
# Install it with: sudo apt-get install ./build/package/kelo-zq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
root="$(pwd)"
build=build/package

# dpkg-buildflags maps the current directory (the source root) to "." in every path the
# compiler writes.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# The package ships stripped programs, so compiling debug information is wasted time.
CXXFLAGS="$(echo " $CXXFLAGS $CPPFLAGS " | sed 's/ -g / /')"
CFLAGS="$(echo " $CFLAGS $CPPFLAGS " | sed 's/ -g / /')"
export CFLAGS CXXFLAGS LDFLAGS
# The manual pages carry the date of the last commit, not of the build.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DKELO_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target kelo-zq kelo-zq-cli kelo_docs -j"$(nproc)"
rm -f "$build"/kelo-zq_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kelo-zq_*.deb)

status=0
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in "$unpacked"/usr/bin/*; do
    if grep -q -a -F "$root" "$program"; then
        echo "$(basename "$program") holds the path $root:" >&2
        strings "$program" | grep -F "$root" | head -5 >&2
        status=1
    fi
done
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
if command -v lintian > /dev/null; then
    lintian --fail-on error,warning "$deb" || status=1
fi
echo "$deb"
exit $status
