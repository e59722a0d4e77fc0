# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Usage: build_tidelark <build dir> [extra cmake arguments...]
build_tidelark() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$ROOT/$dir" -j"$(nproc)"
}
