#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# The Debian package: built, checked by lintian, installed, run and purged
# (the last three as root only).
tests/package/deb.sh
# The proof of behaviour: goldens across builds, sanitizers, soak, fuzzing.
scripts/proof.sh
