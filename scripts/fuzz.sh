#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 60) from its
# seed corpus in fuzz/corpus/. New inputs go to a scratch folder; a crash fails the run and
# leaves its input in build-fuzz/artifacts/: add it to the target's corpus as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
# A fixed seed by default, so that a CI run repeats the exploration of the runs before it.
seed="${FUZZ_SEED:-1}"

VELDMARK_DEPS_EXTRA="clang libclang-rt-dev" scripts/install-deps.sh
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDMARK_FUZZ=ON -DVELDMARK_BUILD_GUI=OFF -DVELDMARK_BUILD_TESTS=OFF
mkdir -p build-fuzz/artifacts
# One fuzzer on each core at a time: each runs for the seconds given, whatever runs beside it.
fuzz_one() {
    local target="$1" corpus scratch log
    corpus=fuzz/corpus/$(echo "$target" | tr '[:upper:]' '[:lower:]')
    scratch=$(mktemp -d)
    log=build-fuzz/${target}.log
    if ! build-fuzz/bin/${target}Fuzzer -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/artifacts/${target}- -print_final_stats=1 \
        "$scratch" "$corpus" >"$log" 2>&1; then
        rm -rf "$scratch"
        return 1
    fi
    rm -rf "$scratch"
}
report() {  # TARGET STATUS
    if [ "$2" -ne 0 ]; then
        tail -40 "build-fuzz/$1.log"
        echo "$1Fuzzer found a fault: its input is in build-fuzz/artifacts/"
        return 1
    fi
    echo "== $1Fuzzer for ${seconds} s"
    grep -E '^(Done|stat::number_of_executed_units)' "build-fuzz/$1.log" || true
}
targets=(Registry Profile Address SysChain)
cores="$(nproc)"
failed=0
for ((first = 0; first < ${#targets[@]}; first += cores)); do
    batch=("${targets[@]:first:cores}")
    pids=()
    for target in "${batch[@]}"; do
        fuzz_one "$target" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        status=0
        wait "${pids[$i]}" || status=$?
        report "${batch[$i]}" "$status" || failed=1
    done
done
exit "$failed"
