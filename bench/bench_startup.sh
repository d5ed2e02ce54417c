#!/usr/bin/env bash
# Start-up to the window shown: `quillary --quit-after-ready` beside a bare Qt window,
# both on the same virtual X display in the same run, repeated by hyperfine.
#   bench/bench_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-30}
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
export quillary bare work runs
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  hyperfine --warmup 3 --runs "$runs" --export-markdown "$work/startup.md" \
    -n "bare Qt window" "$bare" \
    -n "quillary --quit-after-ready" "$quillary --run-dir $work/run --quit-after-ready"
  cat "$work/startup.md"
'
