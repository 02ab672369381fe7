#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, the fuzzers for a minute
# each, then the programs' normal build and its Debian package unpacked and run, and the Windows
# builds with their tests (optimised, as shipped) under Wine and their installer.
# Ends with a check that nothing was left in the home folder.
# Each test runs once on Linux, under the sanitizers: the normal build makes the programs only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# Everything at once: one apt-get for the whole run.
VELDMARK_DEPS_EXTRA="clang libclang-rt-dev" scripts/install-deps.sh --windows

# Nothing of the tests may land in the home folder of whoever runs them (settings, file dialog
# history, D-Bus sessions, desktop menus): anything made or changed there during the run is found
# at the end, by its times against a marker made now. Caches are left out (and the home folder
# itself, whose time a new cache folder changes: whatever else is made in it is found by name).
marker="$(mktemp)"
# The record store's tests on PostgreSQL run against a server of this run's own (Linux and
# Wine alike), stopped at the end whatever happens.
postgres="$(mktemp -d)"
trap 'scripts/test-postgres.sh stop "$postgres/server"; rm -rf "$postgres" "$marker"' EXIT
touched_in_home() {
    find "$HOME" -mindepth 1 -path "$HOME/.cache" -prune -o \
        \( -newer "$marker" -o -cnewer "$marker" \) -print 2>/dev/null | sort
}

echo "== a PostgreSQL server for the tests"
VELDMARK_TEST_POSTGRES="$(scripts/test-postgres.sh start "$postgres/server")"
# Its CA, and another CA that signed nothing of it, for the tests of TLS.
VELDMARK_TEST_POSTGRES_TLS="$postgres/server/tls"
export VELDMARK_TEST_POSTGRES VELDMARK_TEST_POSTGRES_TLS
echo "$VELDMARK_TEST_POSTGRES"

echo "== format"
find app ui cli web station session store flash job device platform res tools tests fuzz packaging \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELDMARK_SANITIZE=ON
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== engine build with ThreadSanitizer"
# The threaded tests are all in engine_tests: nothing else is built.
VELDMARK_TARGETS=engine_tests \
    scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELDMARK_TSAN=ON -DVELDMARK_BUILD_GUI=OFF
echo "== the threaded tests with ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -R 'JobSession|JobRunner|ExecuteCommand|SimulatedBench|BoardJobs|RecordStore|JobStore|DigestWhileReading'

echo "== fuzzing the readers and parsers"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/fuzz.sh

echo "== build"
# The programs and the benchmarks, whatever an earlier build of this folder left in its cache:
# their tests ran above, under the sanitizers.
scripts/build.sh build -DVELDMARK_BUILD_TESTS=OFF -DVELDMARK_BUILD_GUI=ON
echo "== the Debian package, unpacked and run on its own"
scripts/package-test.sh build
echo "== Windows: both targets, the x86_64 tests under Wine, the i686 build, the installer"
scripts/windows-test.sh

echo "== the home folder"
touched="$(touched_in_home)"
if [ -n "$touched" ]; then
    echo "test.sh: the tests made or changed these in $HOME:" >&2
    echo "$touched" >&2
    exit 1
fi
echo "nothing made or changed in $HOME"
