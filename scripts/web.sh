#!/usr/bin/env bash
# Builds the game as a web page into build-web/, a static folder (index.html
# and what it loads) that any web server can host, and serves it on
# http://127.0.0.1:8000/. "./scripts/web.sh build" only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-serve}
case "$mode" in
  serve | build) ;;
  *) echo "usage: $0 [build]" >&2; exit 2 ;;
esac
scripts/deps.sh web
# Debian's emscripten runs its tools with node, which must be told where
# Debian keeps the JavaScript modules they need.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DZV_LIVE=OFF -DZV_TESTS=OFF \
  -DZV_WEB_OUT="$PWD/build-web" >/dev/null
cmake --build build-web-cmake -j "$(nproc)"
[ "$mode" = build ] && exit 0
echo "ZORVANEK on http://127.0.0.1:8000/ (Ctrl+C stops)"
exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web
