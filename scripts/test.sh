#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# The web page in a headless Chromium, against the headless program.
if command -v chromium >/dev/null; then
  scripts/web.sh build
  npm ci --prefix tests/web --no-audit --no-fund --silent
  ZORVANEK=build-test/zorvanek WEB_DIR=build-web timeout 900 node --test tests/web/page_test.js
  # The page opened from a host (which serves the checkout's build-web/), online.
  ZORVANEK=build-test/zorvanek timeout 300 node --test tests/web/online_test.js
fi
# The Debian package: built, checked by lintian, installed, run and purged
# (the last three as root only).
tests/package/deb.sh
# The proof of behaviour: goldens across builds, sanitizers, soak, fuzzing.
scripts/proof.sh
