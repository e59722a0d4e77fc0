#!/usr/bin/env bash
# Builds the benchmarks in their own build directory and runs them:
#   1. the start-up comparison: the program, built to end after its panel's first
#      paint, against the floor program, run alternately; medians of CPU time
#      (the kernel's accounting of the process) and of peak memory, and the ratios.
#      The program starts twice over: on an empty schedule, and on an ordinary week
#      whose today has classes around the present hour (bench/seed.cpp), the start
#      a teacher's computer makes on a school day. Beside the floor, a second floor
#      shows the panel's texts in the panel's fonts (see bench/floor.cpp): the part
#      of the cost that is the panel's look rather than the program's work;
#   2. the table, text and scan benchmarks (Google Benchmark), medians of
#      repetitions, with the ratios of the record-by-record reads to the one-read forms.
# Usage: bench/run.sh [--runs N] [--instructions] [--only startup|micro]
#   --instructions also counts instructions under callgrind (slow, but blind to load).
# Quote the ratios: the machines are shared and their absolute times are noisy.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TIDELARK_BENCH_BUILD:-$root/build-bench}
runs=25
instructions=0
only=all
while [[ $# -gt 0 ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --instructions) instructions=1; shift ;;
    --only) only=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

if [[ $instructions == 1 ]] && ! command -v valgrind >/dev/null; then
    echo "--instructions needs valgrind (apt-get install valgrind)" >&2
    exit 2
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDELARK_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tidelark_floor tidelark_floor_texts tidelark_startup tidelark_seed tidelark_bench >/dev/null

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export TZ=${TZ:-UTC}
# The program's lock lives in the runtime directory: a private one, so a copy
# running on the desktop does not turn every run into "already running".
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

if [[ $only != micro ]]; then
    # The program keeps its schedule and settings beside itself: one copy of it per
    # schedule, each in its own folder.
    for table in empty seeded; do
        mkdir -p "$runtime/$table"
        cp "$build/bench/tidelark_startup" "$runtime/$table/"
    done
    "$build/bench/tidelark_seed" "$runtime/seeded"
    python3 - "$runtime/empty/tidelark_startup" "$runtime/seeded/tidelark_startup" "$build/bench/tidelark_floor" \
        "$build/bench/tidelark_floor_texts" "$runs" "$instructions" <<'PY'
import os, re, statistics, subprocess, sys

empty, seeded, floor, texts, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
instructions = sys.argv[6] == "1"
programs = {"empty": empty, "today's": seeded}

def one_run(exe):
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execv(exe, [exe])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{exe} ended with {status}")
    return (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_maxrss / 1024.0

order = [empty, floor, seeded, texts]
for exe in order:  # warm-up: page cache, font cache, the table files
    one_run(exe)

samples = {exe: [] for exe in order}
for _ in range(runs):
    for exe in order:
        samples[exe].append(one_run(exe))

def medians(exe):
    return statistics.median(s[0] for s in samples[exe]), statistics.median(s[1] for s in samples[exe])

f_cpu, f_rss = medians(floor)
t_cpu, t_rss = medians(texts)
print(f"start-up to the first paint, {runs} alternating runs each, medians; ratios to the floor "
      f"and, in brackets, to the floor with the panel's texts")
print(f"  {'schedule':12} {'CPU ms':>8} {'peak MiB':>9} {'CPU ratio':>16} {'memory ratio':>16}")
for name, exe in programs.items():
    p_cpu, p_rss = medians(exe)
    print(f"  {name:12} {p_cpu:8.1f} {p_rss:9.1f} {p_cpu / f_cpu:7.2f}x ({p_cpu / t_cpu:4.2f}x)"
          f" {p_rss / f_rss:7.2f}x ({p_rss / t_rss:4.2f}x)")
print(f"  {'floor':12} {f_cpu:8.1f} {f_rss:9.1f}")
print(f"  {'floor, texts':12} {t_cpu:8.1f} {t_rss:9.1f}")

if instructions:
    def count(exe):
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", exe],
                             capture_output=True, text=True).stderr
        return int(re.search(r"Collected : (\d+)", out).group(1))
    f_ins = statistics.median(count(floor) for _ in range(3))
    t_ins = statistics.median(count(texts) for _ in range(3))
    print(f"  instructions (callgrind), medians of 3: floor {f_ins / 1e6:.0f} M, floor with texts {t_ins / 1e6:.0f} M")
    for name, exe in programs.items():
        p_ins = statistics.median(count(exe) for _ in range(3))
        print(f"  {name:12} {p_ins / 1e6:6.0f} M, ratio {p_ins / f_ins:.2f}x ({p_ins / t_ins:.2f}x)")
PY
fi

if [[ $only != startup ]]; then
    json=$runtime/micro.json
    "$build/bench/tidelark_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$runtime/micro.log" ||
        { cat "$runtime/micro.log" >&2; exit 1; }
    python3 - "$json" <<'PY'
import json, sys

rows = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
print("\nmicro-benchmarks, medians of 5 repetitions (CPU time; wall time where the disk waits)")
for name, b in rows.items():
    print(f"  {name:32} {b['cpu_time']:10.3f} {b['time_unit']:2} cpu {b['real_time']:10.3f} {b['time_unit']} wall")
for name, b in rows.items():
    if name.endswith("_RecordWalk"):
        bulk = rows.get(name[: -len("_RecordWalk")])
        if bulk and bulk["time_unit"] == b["time_unit"]:
            print(f"  {name[3:-len('_RecordWalk')]}: record by record / one read = {b['cpu_time'] / bulk['cpu_time']:.1f}x")
PY
fi
