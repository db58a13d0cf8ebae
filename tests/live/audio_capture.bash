# Sourced by the audio latency test and benchmark: a 15-second match in the
# window whose sound goes through SDL's file audio driver into capture.raw,
# with the host's audio log (ZORVANEK_AUDIO_LOG) in audio.log and the
# speaker's operations, from a headless replay of the run's record, in
# speaker.csv. Needs LIVE_DIR, ZORVANEK, a DISPLAY and launch/leave_replay/
# await_status/fail (tests/live/common.bash).

# Photons (E) and phasers (Q) of the left player, 100 ticks apart. Phaser
# hits bring blasts straight after the sweep; those tones do not start from
# silence and are not timed. F1 twice leaves.
capture_match() {
  {
    printf 'zorvanek-input 1\ntime-of-day 0\npasses-per-tick 2\n100 F2 down\n102 F2 up\n'
    local t k
    for t in 200 300 400 500 600 700 800 900 1000; do
      k=$( (( t % 200 == 0 )) && echo E || echo Q)
      printf '%d %s down\n%d %s up\n' "$t" "$k" $((t + 4)) "$k"
    done
    printf '1060 F1 down\n1062 F1 up\n1090 F1 down\n1092 F1 up\n'
  } >shots.log
  rm -f capture.raw audio.log
  launch live env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$PWD/capture.raw" ZORVANEK_AUDIO_LOG="$PWD/audio.log" \
    "$ZORVANEK" --input shots.log --record rec.log
  leave_replay live 40
  [[ $(await_status live 40) == 0 ]] || fail "live run: status $(cat live.status): $(cat live.err)"
  [[ -s capture.raw ]] || fail "nothing captured: $(cat live.err)"
  "$ZORVANEK" --headless --input rec.log --speaker-log speaker.csv >/dev/null || fail "the headless replay failed"
}
