# scripts/play.sh starts the game in the caller's directory, however it is
# called: relative paths given to the game are the caller's. The script runs
# in a copy of the checkout's scripts with the build steps stood in for, and
# the built game in the place the script starts it from.
source "$(dirname "$0")/common.bash"
repo="$WORK/checkout"
rm -rf "$repo" "$WORK/elsewhere" "$WORK/bin"
mkdir -p "$repo/scripts" "$repo/build-release" "$WORK/elsewhere/sub" "$WORK/bin"
cp "$LIVE_DIR/../../scripts/play.sh" "$repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/cmake"
chmod +x "$repo/scripts/deps.sh" "$WORK/bin/cmake"
ln -s "$ZORVANEK" "$repo/build-release/zorvanek"

cd "$WORK/elsewhere/sub"
for call in "$repo/scripts/play.sh" ../../checkout/scripts/play.sh; do
  rm -f here.log
  PATH="$WORK/bin:$PATH" bash "$call" --headless --ticks 3 --record here.log >/dev/null ||
    fail "$call: the game failed"
  [[ -s here.log ]] || fail "$call: the record is not in the caller's directory"
  [[ ! -e "$repo/here.log" ]] || fail "$call: the record went into the checkout"
done
echo "play_script: ok"
