#!/usr/bin/env bash
# Builds and runs every test: the ordinary Release configuration (engine,
# processor, state, editor and host-level tests against the built VST3), the
# concurrency tests under ThreadSanitizer, a bounded fuzzing run of the state
# reader, and the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@" # under sudo: builds and tests as the user
build_root="${COBALTINE_BUILD_DIR:-$repo_root/build}"
jobs="$(nproc)"

bash "$repo_root/scripts/setup-deps.sh"

# A warning in our own sources fails every configuration.
cmake_args=(-DCOBALTINE_WARNINGS_AS_ERRORS=ON)
[[ -n "${JUCE_DIR:-}" ]] && cmake_args+=("-DCOBALTINE_JUCE_DIR=$JUCE_DIR")

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --timeout 900 "${@:2}"
}

# Concurrency tests under ThreadSanitizer.
if [[ -d "$repo_root/tests/concurrency" ]]; then
  cmake -S "$repo_root" -B "$build_root-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOBALTINE_BUILD_PLUGIN=OFF -DCOBALTINE_BUILD_TESTS=OFF -DCOBALTINE_BUILD_BENCHMARKS=OFF \
    -DCOBALTINE_SANITIZE_THREAD=ON "${cmake_args[@]}"
  cmake --build "$build_root-tsan" --parallel "$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest "$build_root-tsan"
fi

# The state reader under libFuzzer, for a bounded time.
if [[ -d "$repo_root/tests/fuzz" ]]; then
  CC=clang CXX=clang++ cmake -S "$repo_root" -B "$build_root-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOBALTINE_BUILD_PLUGIN=OFF -DCOBALTINE_BUILD_TESTS=OFF -DCOBALTINE_BUILD_BENCHMARKS=OFF \
    -DCOBALTINE_FUZZ=ON "${cmake_args[@]}"
  cmake --build "$build_root-fuzz" --parallel "$jobs"
  run_ctest "$build_root-fuzz"
fi

# The whole suite, host-level tests included, under AddressSanitizer + UndefinedBehaviorSanitizer:
# leaks checked, the first report ends the run.
cmake -S "$repo_root" -B "$build_root-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOBALTINE_BUILD_BENCHMARKS=OFF -DCOBALTINE_SANITIZE_ADDRESS=ON "${cmake_args[@]}"
cmake --build "$build_root-asan" --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  run_ctest "$build_root-asan"

# Everything else, last, so that its summary closes the run.
cmake -S "$repo_root" -B "$build_root" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}"
cmake --build "$build_root" --parallel "$jobs"
run_ctest "$build_root"
