#!/usr/bin/env bash
# The host's TCP port, on the loopback: a desktop joiner and a watcher over
# ws:// play the host's game (equal traces); HTTP gives the page's files
# from their table with their content types, gzipped when asked, and 404 for
# everything else; a message that is no packet, one longer than any packet
# and a request from another site's page are refused, and the host goes on.
#
#   web_socket.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$2
HERE=$(cd "$(dirname "$0")" && pwd)
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
source "$HERE/../support/free_port.bash"
wait_listening() { for _ in $(seq 100); do grep -q "waiting for a player" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

# A page of the test's own: its files, of known bytes.
mkdir page
for f in index.html page.js page.css sw.js manifest.webmanifest icon.svg zorvanek.js zorvanek.wasm; do
  for i in $(seq 300); do echo "$f line $i"; done >page/$f
done
export ZORVANEK_WEB=$PWD/page

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 E down\n60 E up\n200 S down\n260 S up\n' >host.log
printf 'zorvanek-input 1\n50 KP9 down\n70 KP9 up\n100 KP5 down\n180 KP5 up\n' >join.log
ticks=900
port=$(free_port)
timeout 60 "$Z" --headless --host "$port" --code ZV00-TEST-C0DE --input host.log --ticks $ticks --trace host.trace >host.out 2>host.err &
hpid=$!
wait_listening host.err || fail "the host never listened: $(cat host.err)"
grep -qx "http://[0-9.]*:$port/?join=ZV00-TEST-C0DE" host.out || fail "the host's standard output gives no address to open: $(cat host.out)"

# ---- HTTP ----
python3 - "$port" <<'PY' || fail "HTTP"
import gzip, http.client, sys
port = int(sys.argv[1])
types = {"/": "text/html; charset=utf-8", "/index.html": "text/html; charset=utf-8",
         "/page.js": "text/javascript; charset=utf-8", "/page.css": "text/css; charset=utf-8",
         "/sw.js": "text/javascript; charset=utf-8", "/manifest.webmanifest": "application/manifest+json",
         "/icon.svg": "image/svg+xml", "/zorvanek.js": "text/javascript; charset=utf-8",
         "/zorvanek.wasm": "application/wasm"}
bad = 0
def get(path, method="GET", **headers):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request(method, path, headers=headers)
    r = c.getresponse()
    return r, r.read()
for path, want in types.items():
    disk = open("page/" + ("index.html" if path == "/" else path[1:]), "rb").read()
    r, body = get(path)
    if r.status != 200 or r.getheader("Content-Type") != want or body != disk or r.getheader("Content-Encoding"):
        print(f"FAIL: {path}: {r.status} {r.getheader('Content-Type')}, {len(body)} bytes"); bad = 1
    r, body = get(path, **{"Accept-Encoding": "gzip, deflate"})
    if r.status != 200 or r.getheader("Content-Encoding") != "gzip" or gzip.decompress(body) != disk:
        print(f"FAIL: {path} gzipped: {r.status} {r.getheader('Content-Encoding')}"); bad = 1
for path in ["/index.htm", "/page", "/../page/index.html", "/%2e%2e/page/index.html", "/page/index.html",
             "//index.html/", "/" + "a" * 3000, "/host.log", "/etc/passwd"]:
    r, _ = get(path)
    if r.status != 404:
        print(f"FAIL: {path[:40]}: {r.status}, not 404"); bad = 1
r, _ = get("/index.html", method="POST")
if r.status != 404:
    print(f"FAIL: POST: {r.status}, not 404"); bad = 1
sys.exit(bad)
PY

# ---- Refused over the WebSocket ----
answer=$(python3 "$HERE/ws_peer.py" "$port" garbage)
# The goodbye (type 7) with the reason "a bad packet" (5), then the end.
[[ $answer == "packet 7 05"* && $answer == *ended ]] || fail "a message that is no packet: $answer"
answer=$(python3 "$HERE/ws_peer.py" "$port" huge)
[[ $answer == "close 1009 "* ]] || fail "a message longer than any packet: $answer"
answer=$(python3 "$HERE/ws_peer.py" "$port" foreign)
[[ $answer == "refused "* ]] || fail "a page of another site: $answer"

# ---- A watcher and a joiner over ws:// ----
timeout 60 "$Z" --headless --watch "ws://127.0.0.1:$port/" --code ZV00-TEST-C0DE --ticks $ticks --trace watch.trace 2>watch.err &
wpid=$!
sleep 0.3
timeout 60 "$Z" --headless --join "ws://127.0.0.1:$port" --code ZV00-TEST-C0DE --input join.log --ticks $ticks --trace join.trace \
  2>join.err || fail "the joiner: $(cat join.err)"
wait $hpid || fail "the host: $(cat host.err)"
wait $wpid || fail "the watcher: $(cat watch.err)"
grep -q 'a bad packet from 127.0.0.1' host.err || fail "the host names no bad packet: $(cat host.err)"
[[ $(wc -l <host.trace) == "$ticks" ]] || fail "the host's trace has not $ticks lines"
cmp -s host.trace join.trace || fail "the joiner's trace differs from the host's"
cmp -s host.trace watch.trace || fail "the watcher's trace differs from the host's"

# ---- Nobody there ----
"$Z" --headless --join "ws://127.0.0.1:$(free_port)" --ticks 10 2>nobody.err
[[ $? == 1 ]] && grep -q '^zorvanek: ' nobody.err || fail "a join with nobody there: $(cat nobody.err)"
"$Z" --headless --join "ws://127.0.0.1/game" 2>path.err
[[ $? == 2 ]] || fail "a ws:// address with a path: $(cat path.err)"

(( fails == 0 )) && echo "web_socket: ok"
exit $((fails > 0))
