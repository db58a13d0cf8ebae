#!/usr/bin/env bash
# Installs the Debian packages the build needs: "play" for the game,
# "package" for its Debian package, "web" for the web page, "test" for the
# game, the package, the page and every test. Uses sudo only when not
# already root.
set -euo pipefail
play=(cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev libcli11-dev libenet-dev libsodium-dev
  libminiupnpc-dev libnatpmp-dev  # the host's port opened on the router: UPnP, NAT-PMP
  libwebsockets-dev zlib1g-dev)   # browsers join over a WebSocket; the page goes out gzipped
# The web page (scripts/web.sh), and its tests in a headless Chromium.
web=(cmake make emscripten nodejs python3)
# The package carries the page, which its host serves to browsers.
package=("${play[@]}" "${web[@]}" dpkg-dev file)
test=("${package[@]}" lintian appstream desktop-file-utils libgtest-dev python3 xvfb xauth xdotool x11-utils imagemagick clang libclang-rt-14-dev)
test+=("${web[@]}" chromium)
# Online play through a link with delay and loss, in network namespaces.
test+=(iproute2 vde2 nftables)
# The benchmarks' measure of memory (tools/bench/file_memory.sh).
test+=(time)
# A home router for the port-mapping test: miniupnpd-nftables is the daemon
# alone (no service, no questions; the test runs its own in a namespace),
# miniupnpc's upnpc lists its mappings.
test+=(miniupnpd-nftables miniupnpc)
# npm fetches the browser tests' driver; a Node.js that brings its own npm needs no other.
command -v npm >/dev/null || test+=(npm)
case "${1:-play}" in
  play) packages=("${play[@]}") ;;
  package) packages=("${package[@]}") ;;
  web) packages=("${web[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 play|package|web|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
