#!/usr/bin/env bash
# Screening a library of 20,000 text items and 20,000 pictures of about 50 KB
# against `grep -rlF -f words` over the same folder, in the same run.
#   bench/screening-vs-grep.sh [BUILD_DIR]      (default: build)
# DATA=dir keeps the generated library there (otherwise a temporary folder).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
driver="$build/bench/bench_screening"
[ -x "$driver" ] || { echo "build the bench_screening target first ($driver)" >&2; exit 1; }
data=${DATA:-$(mktemp -d)}
[ -n "${DATA:-}" ] || trap 'rm -rf "$data"' EXIT

now() { date +%s.%N; }

rm -rf "$data/gif"
echo "making the library in $data ..."
python3 "$here/make-library.py" "$data" --texts "${TEXTS:-20000}" --pictures "${PICTURES:-20000}"
du -sh "$data/gif"
# Both read from the page cache: warm it once.
find "$data/gif" -type f -exec cat {} + > /dev/null

t0=$(now)
LC_ALL=C grep -rlF -f "$data/words.gbk" "$data/gif" > "$data/grep.out" || true
t1=$(now)
grep_s=$(echo "$t1 - $t0" | bc -l)
grep_hits=$(wc -l < "$data/grep.out")

read -r screen_s screen_lines < <("$driver" --folder "$data/gif" --words "$data/words.utf8")

printf 'grep -rlF -f words : %.3f s (%d files match)\n' "$grep_s" "$grep_hits"
printf 'screening job      : %.3f s (%d deletion log lines)\n' "$screen_s" "$screen_lines"
printf 'ratio screening/grep: %.2f\n' "$(echo "$screen_s / $grep_s" | bc -l)"
