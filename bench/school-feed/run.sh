#!/usr/bin/env bash
# What the school's feed costs its web server: nginx on 127.0.0.1 with one worker
# process (one core) serves feed.json to conditional requests, as every computer
# asks between two changes of the feed, and ab (apache2-utils) measures how many
# of those 304 answers it gives a second. Then what a district costs.
# Usage: bench/school-feed/run.sh [--requests N] [--concurrency C] [--computers K] [--minutes M]
# Quote the rate as an order of magnitude: the machines are shared and noisy.
set -euo pipefail

requests=50000
concurrency=50
computers=10000
minutes=30
while [[ $# -gt 0 ]]; do
    case $1 in
    --requests) requests=$2; shift 2 ;;
    --concurrency) concurrency=$2; shift 2 ;;
    --computers) computers=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
nginx=$(command -v nginx || echo /usr/sbin/nginx)
for tool in "$nginx" ab curl openssl; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs nginx-light and apache2-utils)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tidelark-feed-bench.XXXXXX")
nginx_pid=
cleanup() {
    [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A realistic feed: the year's days, the bell, 40 classes' timetables.
mkdir -p "$work/www/timetables" "$work/logs" "$work/temp"
python3 - "$work/www" <<'PY'
import json, sys, datetime
www = sys.argv[1]
days = [{"name": "假日", "date": (datetime.date(2027, 1, 1) + datetime.timedelta(d)).isoformat(), "isOffDay": True}
        for d in range(0, 365, 9)]
json.dump({"year": 2027, "days": days}, open(f"{www}/days.json", "w"), ensure_ascii=False)
open(f"{www}/bell.json", "w").write('{"offset": 90}\n')
for c in range(40):
    open(f"{www}/timetables/class{c}.yaml", "w").write("version: 1\nsubjects: []\nschedules: []\n")
PY
"$root/packaging/school-feed/publish.sh" --make-key "$work/keys" >/dev/null
"$root/packaging/school-feed/publish.sh" "$work/www" "$work/keys/school.key" "$minutes" >/dev/null

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
"$nginx" -p "$work/" -c "$work/nginx.conf" -e "$work/logs/error.log" &
nginx_pid=$!
for _ in $(seq 600); do
    curl -s -o /dev/null "http://127.0.0.1:$port/feed.json" && break
    sleep 0.05
done

url="http://127.0.0.1:$port/feed.json"
etag=$(curl -sI "$url" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
status=$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$url")
[[ $status == 304 ]] || { echo "expected a 304 for the held ETag, got $status" >&2; exit 1; }

# Each computer opens its own connection for its one request: no keep-alive.
out=$(ab -q -n "$requests" -c "$concurrency" -H "If-None-Match: $etag" "$url")
rate=$(sed -n 's/^Requests per second: *\([0-9.]*\).*/\1/p' <<<"$out")
failed=$(sed -n 's/^Failed requests: *\([0-9]*\).*/\1/p' <<<"$out")
non2xx=$(sed -n 's/^Non-2xx responses: *\([0-9]*\).*/\1/p' <<<"$out")
[[ ${non2xx:-0} == "$requests" ]] || { echo "not every answer was a 304 ($non2xx of $requests)" >&2; exit 1; }

python3 - "$rate" "$computers" "$minutes" "$requests" "$concurrency" "$failed" <<'PY'
import sys
rate, computers, minutes, requests, concurrency, failed = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
need = computers / (minutes * 60)
print(f"nginx, one worker process (one core), 127.0.0.1, {requests} conditional requests, {concurrency} at a time, failed {failed}")
print(f"  304 answers per second:   {rate:,.0f}")
print(f"  {computers} computers polling every {minutes} min: {need:.1f} requests per second")
print(f"  that is {100 * need / rate:.3f} % of one core")
PY
