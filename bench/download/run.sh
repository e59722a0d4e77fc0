#!/usr/bin/env bash
# The update download benchmark: an archive fetched in 20 KB ranges by the update
# downloader against one plain GET of the same archive, both over loopback, each run as
# its own process. Prints the throughput of both, their ratio, and the peak memory of
# the ranged download for an 8 MB and a 32 MB archive (flat memory: one range at a time).
#
#   bench/download/run.sh [build-dir]      (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${RUNS:-5}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tidelark_download_bench -j2 >/dev/null
bench="$build/bench/download/tidelark_download_bench"

work="$(mktemp -d)"
server_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    if [ -n "$server_pid" ]; then wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a server for an archive of $1 bytes; the server ends when fd 3 closes.
serve() {
    exec 3>&- 2>/dev/null || true
    if [ -n "$server_pid" ]; then wait "$server_pid" 2>/dev/null || true; fi
    rm -f "$work/in"
    mkfifo "$work/in"
    "$bench" serve "$1" <"$work/in" >"$work/url" &
    server_pid=$!
    exec 3>"$work/in"
    for _ in $(seq 100); do
        [ -s "$work/url" ] && break
        sleep 0.05
    done
    url="$(cat "$work/url")"
}

# Median of the seconds and the largest peak memory over $runs runs of one mode.
measure() {
    local mode=$1 out
    : >"$work/$mode.times"
    for _ in $(seq "$runs"); do
        out="$("$bench" "$mode" "$url" "$work/$mode.zip")"
        echo "$out" >>"$work/$mode.times"
    done
    sort -n "$work/$mode.times" | awk -v n="$runs" '{t[NR]=$1; if ($2>m) m=$2} END {print t[int((n+1)/2)], m}'
}

mb=$((1024 * 1024))
serve $((8 * mb))
read -r single_s single_kb <<<"$(measure single)"
read -r ranges_s ranges_kb <<<"$(measure ranges)"
cmp -s "$work/single.zip" "$work/ranges.zip" || { echo "the two downloads differ" >&2; exit 1; }

serve $((32 * mb))
read -r big_s big_kb <<<"$(measure ranges)"

awk -v ss="$single_s" -v rs="$ranges_s" -v sk="$single_kb" -v rk="$ranges_kb" -v bk="$big_kb" -v runs="$runs" 'BEGIN {
    printf "8 MB archive over loopback, median of %d runs\n", runs
    printf "  single GET:        %8.1f MB/s  peak %6d KB\n", 8 / ss, sk
    printf "  20 KB ranges:      %8.1f MB/s  peak %6d KB\n", 8 / rs, rk
    printf "  throughput ratio:  %8.2f (ranges / single GET)\n", ss / rs
    printf "32 MB archive in 20 KB ranges: peak %d KB (8 MB: %d KB)\n", bk, rk
}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
