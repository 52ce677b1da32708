#!/bin/bash
# Installs what is needed, builds the application and starts it.
set -eu
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
./tools/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/runtime/domecalib ]; then
    exec build/runtime/domecalib "$@"
fi
echo "The application's process entry is not built yet; the libraries and tests are."
