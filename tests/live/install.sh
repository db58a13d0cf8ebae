# `cmake --install` into a fresh prefix puts the game, its manual page, its
# desktop entry, its icons and the web page once built in the usual places
# and nothing else there; the installed program runs; the page renders without a warning and tells of
# every option the program knows; the desktop entry starts the installed
# program with the installed icon, and the AppStream metadata names it.
source "$(dirname "$0")/common.bash"
BUILD=$(dirname "$ZORVANEK")
[[ -f "$BUILD/cmake_install.cmake" ]] || fail "$BUILD is not a CMake build directory"
PREFIX="$WORK/prefix"
rm -rf "$PREFIX"
cmake --install "$BUILD" --prefix "$PREFIX" >install.log 2>&1 || fail "cmake --install: $(cat install.log)"

# The application id, as the metadata's file name gives it (cmake/packaging.cmake).
ID=$(cd "$PREFIX/share/metainfo" 2>/dev/null && ls -- *.metainfo.xml | sed 's/\.metainfo\.xml$//') || true
want="bin/zorvanek
libexec/zorvanek/zorvanek-window
share/applications/$ID.desktop
share/icons/hicolor/128x128/apps/zorvanek.png
share/icons/hicolor/32x32/apps/zorvanek.png
share/icons/hicolor/48x48/apps/zorvanek.png
share/man/man6/zorvanek.6
share/metainfo/$ID.metainfo.xml"
# The page's files come along when the page has been built (build-web/); its
# folder alone is made either way.
if [[ -e "$PREFIX/share/zorvanek/web/index.html" ]]; then
  want=$(printf '%s\n' "$want" share/zorvanek/web/{index.html,page.js,page.css,sw.js,manifest.webmanifest,icon.svg,zorvanek.js,zorvanek.wasm} | LC_ALL=C sort)
fi
got=$(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ "$got" == "$want" ]] || fail "installed files: $(echo $got), want: $(echo $want)"

# ---- The program ----
[[ -x "$PREFIX/bin/zorvanek" ]] || fail "bin/zorvanek is not executable"
[[ $("$PREFIX/bin/zorvanek" --version) == "$("$ZORVANEK" --version)" ]] ||
  fail "the installed program says $("$PREFIX/bin/zorvanek" --version)"
# The command needs none of the window's libraries; the window program it
# becomes for a window does.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '; }
window_libs='libSDL2|libX11|libpulse|libasound|libwayland'
grep -qE "$window_libs" <<<"$(needed "$PREFIX/bin/zorvanek")" &&
  fail "bin/zorvanek links a window library: $(needed "$PREFIX/bin/zorvanek")"
grep -q libSDL2 <<<"$(needed "$PREFIX/libexec/zorvanek/zorvanek-window")" ||
  fail "the window program links no SDL: $(needed "$PREFIX/libexec/zorvanek/zorvanek-window")"
# Installed, the command opens its window; F1 ends the game there.
start_x
launch installed env SDL_AUDIODRIVER=dummy "$PREFIX/bin/zorvanek" --scale 1
id=$(window_id)
press F1 0.3
[[ $(await_status installed 20) == 0 ]] || fail "the installed window run: status $(cat installed.status): $(cat installed.err)"
grep -qx "May the force be with you." installed.out || fail "the installed window run said: $(cat installed.out)"

# ---- The manual page ----
page="$PREFIX/share/man/man6/zorvanek.6"
head -5 "$page" | grep -qE '^\.TH ZORVANEK 6 ' || fail "no .TH ZORVANEK 6 header"
if command -v man >/dev/null; then
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >page.txt 2>page.err || fail "man -l: $(cat page.err)"
elif command -v groff >/dev/null; then
  groff -t -man -Tutf8 -ww "$page" 2>page.err | col -b >page.txt || fail "groff: $(cat page.err)"
elif command -v mandoc >/dev/null; then
  mandoc -Tlint "$page" >page.err 2>&1 || fail "mandoc: $(cat page.err)"
  mandoc -Tascii "$page" | col -b >page.txt
else
  # No formatter: at least every line is a request, a comment or text, and
  # every table that opens is closed.
  awk '/^\.(TH|SH|SS|TP|PP|IP|RS|RE|B|I|BR|BI|IB|IR|RB|RI|nf|fi|br|nh|TS|TE)( |$)/ || /^[^.]/ || /^'"'"'\\"/ { next }
       { print FILENAME ":" NR ": " $0; bad = 1 } END { exit bad }' "$page" >page.err || fail "$(cat page.err)"
  [[ $(grep -c '^\.TS' "$page") == $(grep -c '^\.TE' "$page") ]] || fail "a table is not closed"
  sed -e 's/\\-/-/g' -e 's/\\f[BIR]//g' "$page" >page.txt
fi
[[ ! -s page.err ]] || fail "warnings rendering the page: $(cat page.err)"
for section in NAME SYNOPSIS DESCRIPTION KEYS "GAME CONTROLLERS" OPTIONS "EXIT STATUS"; do
  grep -q "^$section" page.txt || grep -q "^\.SH \"\?$section" "$page" || fail "no $section section"
done
# Every option of --help, each introduced on its own line of the OPTIONS section.
options=$(sed -n '/^OPTIONS/,/^[A-Z]/p' page.txt)
missing=()
for opt in $("$ZORVANEK" --help | grep -oE '^  --[a-z-]+'); do
  grep -qE "^ +$opt( |$)" <<<"$options" || missing+=("$opt")
done
(( ${#missing[@]} == 0 )) || fail "the page's OPTIONS lack ${missing[*]}"

# ---- The desktop entry, the metadata and the icons ----
entry="$PREFIX/share/applications/$ID.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
[[ $(head -1 "$entry") == "[Desktop Entry]" ]] || fail "the entry does not start with [Desktop Entry]"
value() { sed -n "s/^$1=//p" "$entry"; }
[[ $(value Type) == Application && -n $(value Name) && $(value Categories) == *Game\;* ]] ||
  fail "Type, Name or Categories: $(cat "$entry")"
metainfo="$PREFIX/share/metainfo/$ID.metainfo.xml"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >metainfo.log 2>&1 || fail "appstreamcli validate: $(cat metainfo.log)"
fi
grep -q "<launchable type=\"desktop-id\">$ID.desktop<" "$metainfo" || fail "the metadata does not launch $ID.desktop"
[[ -x "$PREFIX/bin/$(value Exec | cut -d' ' -f1)" ]] || fail "Exec=$(value Exec) is not the installed program"
[[ $(value Terminal) == false ]] || fail "Terminal=$(value Terminal)"
for size in 32 48 128; do
  icon="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$(value Icon).png"
  [[ -f "$icon" ]] || fail "no icon $icon"
  [[ $(identify -format '%w %h %[channels]' "$icon") == "$size $size srgba" ]] ||
    fail "$icon: $(identify -format '%w %h %[channels]' "$icon")"
  # A picture, with see-through corners: some white, some black, some clear.
  stats=$(convert "$icon" -format '%[fx:minima.a] %[fx:maxima.r] %[fx:mean.r < 0.5 ? 1 : 0]' info:)
  [[ "$stats" == "0 1 1" ]] || fail "$icon: alpha min, red max, mostly dark: $stats"
done
echo "install: ok"
