#!/usr/bin/env bash
# Installs the Debian packages the build needs: "play" for the game, "test"
# for the game and every test. Uses sudo only when not already root.
set -euo pipefail
play=(cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev libenet-dev)
test=("${play[@]}" libgtest-dev xvfb xauth xdotool x11-utils imagemagick clang zlib1g-dev libclang-rt-14-dev)
case "${1:-play}" in
  play) packages=("${play[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 play|test" >&2; exit 2 ;;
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
