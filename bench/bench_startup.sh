#!/usr/bin/env bash
# Start-up to the window shown: `quillary --quit-after-ready` beside a bare Qt window,
# both on the same virtual X display in the same run, repeated by hyperfine.
#   bench/bench_startup.sh [BUILD_DIR] [RUNS] [OTHER_QUILLARY]
# OTHER_QUILLARY (for example a copy built before a change) runs in the same round,
# so the two are compared side by side.
set -euo pipefail
build=${1:-build}
runs=${2:-30}
other=${3:-}
quillary="$build/src/gui/quillary"
bare="$build/bench/bare_window"
for exe in "$quillary" "$bare"; do
  [ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A throw-away home (the disclaimer counts as agreed) and run directory.
mkdir -p "$work/home/Documents" "$work/home/Desktop"
touch "$work/home/Documents/mvbq.dll"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work"
[ -z "$other" ] || [ -x "$other" ] || { echo "no $other" >&2; exit 1; }
export quillary bare work runs other
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  hyperfine --warmup 3 --runs "$runs" --export-markdown "$work/startup.md" \
    -n "bare Qt window" "$bare" \
    -n "quillary --quit-after-ready" "$quillary --run-dir $work/run --quit-after-ready" \
    ${other:+-n "$other --quit-after-ready" "$other --run-dir $work/run-other --quit-after-ready"}
  cat "$work/startup.md"
'
