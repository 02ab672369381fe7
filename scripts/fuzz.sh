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
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDMARK_FUZZ=ON -DVELDMARK_BUILD_GUI=OFF -DVELDMARK_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/artifacts
for target in Registry Profile Address SysChain; do
    corpus=fuzz/corpus/$(echo "$target" | tr '[:upper:]' '[:lower:]')
    scratch=$(mktemp -d)
    echo "== ${target}Fuzzer for ${seconds} s"
    log=build-fuzz/${target}.log
    if ! build-fuzz/bin/${target}Fuzzer -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/artifacts/${target}- -print_final_stats=1 \
        "$scratch" "$corpus" >"$log" 2>&1; then
        tail -40 "$log"
        echo "${target}Fuzzer found a fault: its input is in build-fuzz/artifacts/"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
    rm -rf "$scratch"
done
