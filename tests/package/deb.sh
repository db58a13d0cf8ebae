#!/usr/bin/env bash
# The Debian package, as scripts/package.sh builds it: lintian finds no error
# and no warning it was not told of (data/debian/lintian-overrides says why
# each stays); its changelog, copyright file, AppStream metadata and desktop
# entry are what Debian and software centres read; the screenshot the
# metadata names is the build's own. As root, on the machine itself: it
# installs with its dependencies, the installed program prints its version
# and plays the same headless game as the build's, its host serves the
# installed page (index.html, with its content type), and purging it leaves
# none of its files behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "FAIL: package: $*" >&2; exit 1; }
source tests/support/free_port.bash

deb=$(scripts/package.sh | tail -1)
[[ -f $deb ]] || fail "scripts/package.sh made no package"
BUILD=$(dirname "$deb")
WORK=$BUILD/package-test
rm -rf "$WORK"
mkdir -p "$WORK"
field() { dpkg-deb -f "$deb" "$1"; }
version=$("$BUILD/zorvanek" --version | cut -d' ' -f2)
[[ $(field Version) == "$version"-* ]] || fail "package version $(field Version), program $version"
for lib in libsdl2 libpng libenet libsodium libminiupnpc libnatpmp libwebsockets; do
  [[ $(field Depends) == *"$lib"* ]] || fail "Depends lacks $lib: $(field Depends)"
done

# ---- lintian ----
lintian -I --fail-on error,warning "$deb" >"$WORK/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$WORK/lintian.txt")"
grep -v 'root privileges' "$WORK/lintian.txt" || true

# ---- What the package holds ----
root=$WORK/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/zorvanek
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
zcat "$doc/changelog.Debian.gz" >"$WORK/changelog"
[[ $(dpkg-parsechangelog -l "$WORK/changelog" -S Version) == "$(field Version)" ]] ||
  fail "the changelog's entry is for $(dpkg-parsechangelog -l "$WORK/changelog" -S Version), the package $(field Version)"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[[ $(basename "$metainfo") == "$id.metainfo.xml" ]] || fail "$(basename "$metainfo") is not named by its id $id"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
entry=$root/usr/share/applications/$id.desktop
[[ -f $entry ]] || fail "no desktop entry $id.desktop for the metadata's id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata launches no $id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
image=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo")
shot=$BUILD/screenshots/$(basename "$(sed 's|.*>\(.*\)</image>|\1|' <<<"$image")")
[[ -f $shot ]] || fail "the metadata's screenshot $shot was not made"
read -r width height <<<"$(identify -format '%w %h' "$shot")"
(( width * 3 == height * 4 )) || fail "$shot is ${width}x$height, not the 4:3 view"
[[ $(convert "$shot" -format '%[fx:maxima.r]' info:) == 1 ]] || fail "$shot shows nothing lit"

# ---- Installed, run and purged ----
if [[ $(id -u) != 0 ]]; then
  echo "package: SKIPPED installing, running and purging it: that needs root (the CI runs it)"
  exit 0
fi
if dpkg-query -W -f='${Status}' zorvanek 2>/dev/null | grep -q 'ok installed'; then
  echo "package: SKIPPED installing, running and purging it: zorvanek is installed on this machine already"
  exit 0
fi
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" >>"$WORK/apt.log" 2>&1; }
apt install "$(realpath "$deb")" || fail "apt-get install: $(tail -20 "$WORK/apt.log")"
trap 'apt purge zorvanek || true' EXIT
dpkg -L zorvanek >"$WORK/files"
program=/usr/games/zorvanek
[[ $("$program" --version) == "$("$BUILD/zorvanek" --version)" ]] || fail "the installed program says $("$program" --version)"
game=(--headless --ticks 200 --time-of-day 0)
"$program" "${game[@]}" --trace "$WORK/installed.jsonl" || fail "the installed program's headless game"
"$BUILD/zorvanek" "${game[@]}" --trace "$WORK/built.jsonl"
cmp -s "$WORK/installed.jsonl" "$WORK/built.jsonl" || fail "the installed program plays another game than the build's"
# The installed host serves the installed page to a browser.
for file in index.html page.js page.css sw.js manifest.webmanifest icon.svg zorvanek.js zorvanek.wasm; do
  grep -qx "/usr/share/zorvanek/web/$file" "$WORK/files" || fail "the package holds no /usr/share/zorvanek/web/$file"
done
port=$(free_port)
env -u ZORVANEK_WEB timeout 30 "$program" --headless --ticks 1000 --host "$port" --no-config >"$WORK/host.out" 2>"$WORK/host.err" &
host=$!
python3 - "$port" build-web/index.html <<'PY' || fail "the installed host's page: $(cat "$WORK/host.err")"
import http.client, sys, time
port, want = int(sys.argv[1]), open(sys.argv[2], "rb").read()
for _ in range(100):
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        c.request("GET", "/index.html")
        r = c.getresponse()
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("no answer on TCP port %d" % port)
body = r.read()
if r.status != 200 or r.getheader("Content-Type") != "text/html; charset=utf-8" or body != want:
    sys.exit("%d %s, %d bytes" % (r.status, r.getheader("Content-Type"), len(body)))
PY
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null || true
# A window's run goes to the installed window program, which finds no display here.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --no-audio >"$WORK/window.out" 2>"$WORK/window.err"
status=$?
set -e
[[ $status == 1 ]] && grep -q '^zorvanek: cannot open a window' "$WORK/window.err" ||
  fail "the installed program's window run: status $status, $(cat "$WORK/window.err")"

apt purge zorvanek || fail "apt-get purge: $(tail -20 "$WORK/apt.log")"
trap - EXIT
left=()
while read -r path; do
  [[ -e $path || -L $path ]] || continue
  # A folder may stay when another package has it or it holds others' files.
  if [[ -d $path && ! -L $path ]] && { dpkg -S "$path" >/dev/null 2>&1 || [[ -n $(ls -A "$path") ]]; }; then
    continue
  fi
  left+=("$path")
done <"$WORK/files"
(( ${#left[@]} == 0 )) || fail "left after purging: ${left[*]}"
echo "package: ok ($(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $(field Depends))"
