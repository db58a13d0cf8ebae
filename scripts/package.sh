#!/usr/bin/env bash
# Builds the game's Debian package from a release build with Debian's own
# compiler flags (hardened) and its places for a game (/usr/games), in
# build-package/:
#   build-package/zorvanek_VERSION-REVISION_ARCH.deb   the package
#   build-package/screenshots/match.png                the screenshot its
#                                                      AppStream metadata shows
# Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
umask 022  # the package's files and folders as Debian wants them, whatever the caller's
# The page, which the package installs and its host serves: built by
# Emscripten before Debian's flags for the program are set.
scripts/web.sh build >/dev/null
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# Every file in the package dated by the last commit rather than by the build.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
  -DZV_PAGE_FOLDER="$PWD/build-web" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/zorvanek_*.deb
(cd build-package && cpack -G DEB >cpack.log) || { cat build-package/cpack.log; exit 1; }
ls build-package/zorvanek_*.deb
