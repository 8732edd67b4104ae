#!/usr/bin/env bash
# Builds the Debian package kelo-zq_<version>_<arch>.deb in build/release/ from the
# Release build that ./run.sh uses too; the package installs under /usr. Its library
# dependencies are read from the executable by dpkg-shlibdeps.
# Install it with: sudo apt-get install ./build/release/kelo-zq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
command -v dpkg-shlibdeps > /dev/null || {
    echo "dpkg-shlibdeps is missing (package dpkg-dev)" >&2
    exit 1
}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELO_BUILD_TESTS=OFF > /dev/null
cmake --build build/release --target kelo-zq -j"$(nproc)"
rm -f build/release/kelo-zq_*.deb
(cd build/release && cpack -G DEB)
deb=$(ls build/release/kelo-zq_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "$deb"
