#!/usr/bin/env bash
# Regenerates the expected digests of the goldens named, on purpose only:
# when the behaviour they show has been changed knowingly.
#
#   tools/golden/regen.sh --reason "WHY" NAME...
#
# NAME is a golden of tests/data/golden (NAME.log). Its NAME.digest and
# NAME.detail.gz are written again from a fresh build; the log itself is left
# as it is (tools/golden/make_logs.py writes the logs).
set -euo pipefail
cd "$(dirname "$0")/../.."
DATA=tests/data/golden
reason=""
names=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --reason) reason=${2:-}; shift 2 || { echo "--reason needs a text" >&2; exit 2; } ;;
    --reason=*) reason=${1#--reason=}; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [[ -z "$reason" || ${#names[@]} -eq 0 ]]; then
  echo "usage: $0 --reason \"WHY\" NAME...   (goldens: $(cd $DATA && ls *.log | sed 's/\.log$//' | paste -sd ' '))" >&2
  exit 2
fi
for n in "${names[@]}"; do
  [[ -f "$DATA/$n.log" ]] || { echo "no golden $n ($DATA/$n.log)" >&2; exit 2; }
done

cmake -S . -B build-proof/golden-tool -DCMAKE_BUILD_TYPE=Release -DZV_LIVE=OFF >/dev/null
cmake --build build-proof/golden-tool -j "$(nproc)" --target zorvanek_golden >/dev/null
build-proof/golden-tool/tests/zorvanek_golden record "$DATA" "${names[@]}"
git diff --stat -- "$DATA" 2>/dev/null || true
echo
echo "REMINDER: say why in the commit message, for example:"
echo "  Goldens ${names[*]} regenerated: $reason"
