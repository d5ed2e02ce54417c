#!/usr/bin/env bash
# Requests per second of the material service's collection endpoint (POST /api/getgif)
# under wrk on loopback, for jokes and for captioned pictures, on a copy of the demo
# catalogue. Bounded: SECONDS per run (default 5), three runs, and a hard time limit.
#
#   bench/service-load.sh [BUILD] [SECONDS]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
seconds=${2:-5}
service_bin=$build/tools/material-service/quillary-material-service
connections=16

if ! command -v wrk >/dev/null; then
  echo "service-load: wrk is needed (apt-get install wrk)" >&2
  exit 1
fi
if [ ! -x "$service_bin" ]; then
  echo "service-load: $service_bin is missing; build it first" >&2
  exit 1
fi
case $seconds in '' | *[!0-9]* | 0) echo "service-load: SECONDS must be 1 or more" >&2; exit 1 ;; esac
if [ "$seconds" -gt 60 ]; then seconds=60; fi

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$source_dir/tools/material-service/demo-catalogue" "$work/catalogue"
"$service_bin" --root "$work/catalogue" --listen 127.0.0.1:0 --token bm >"$work/service.log" 2>&1 &
service_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$work/service.log" || true)
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "service-load: the service did not start" >&2; exit 1; }

run() {  # run TYPE CONNECTIONS
  cat >"$work/post.lua" <<EOF
wrk.method = "POST"
wrk.body = "type=$1&token=bm"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
done = function(summary, latency, requests)
  local errors = summary.errors.status + summary.errors.connect + summary.errors.read
               + summary.errors.write + summary.errors.timeout
  io.write(string.format("RESULT %.0f %.2f %d\n", summary.requests / (summary.duration / 1e6),
                         latency:percentile(99) / 1000, errors))
end
EOF
  local out
  local threads=2
  [ "$2" -lt 2 ] && threads=1
  out=$(timeout $((seconds + 20)) wrk -t "$threads" -c "$2" -d "${seconds}s" -s "$work/post.lua" "$url/api/getgif")
  read -r _ rps p99 errors <<<"$(grep '^RESULT' <<<"$out")"
  printf '%-10s %3d connections  %8s requests/s  p99 %6s ms  errors %s\n' "$1" "$2" "$rps" "$p99" "$errors"
}

echo "POST /api/getgif on $url, ${seconds}s per run, $(nproc) processors shared with wrk:"
run duanzi "$connections"
run duanzigif "$connections"
run duanzi 1
