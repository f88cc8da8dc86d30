#!/usr/bin/env bash
# Builds and runs the tests, stage by stage, and ends with a summary of the whole run.
#
#   bash scripts/test.sh           every stage: the concurrency tests under ThreadSanitizer, a
#                                  bounded fuzzing run of the state reader, the whole suite under
#                                  AddressSanitizer + UndefinedBehaviorSanitizer, and last the
#                                  Release suite (engine, processor, state, editor and host-level
#                                  tests against the built VST3). CI runs this.
#   bash scripts/test.sh --quick   the Release suite alone.
#
# The Release stage builds in build/ with the same settings as scripts/build.sh, so after it nothing
# of the plug-in is built again and the bundle tested is the one installed; if they differ, the
# summary says so. A warning in our own sources fails the stage that built it, though it never stops
# the build itself (see scripts/compile-keeping-warnings.sh). The last line counts every test of the
# run as "N passed, M failed"; the exit status is non-zero if any stage failed.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@" # under sudo: builds and tests as the user
source "$repo_root/scripts/release-build.sh"
build_root="$release_build_dir"
jobs="$(nproc)"

bash "$repo_root/scripts/setup-deps.sh"

# The sanitizer and fuzzing configurations are the test command's alone: a warning stops them.
cmake_args=(-DCOBALTINE_WARNINGS_AS_ERRORS=ON)
[[ -n "${JUCE_DIR:-}" ]] && cmake_args+=("-DCOBALTINE_JUCE_DIR=$JUCE_DIR")

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --timeout 900 "${@:2}"
}

# Prints the warnings kept from compiling our own sources in a build folder; fails if there are any.
no_warnings_kept() {
  local kept
  mapfile -t kept < <(find "$1" -name '*.warnings' -type f | sort)
  ((${#kept[@]} == 0)) && return 0
  echo "test: the compiler warned on ${#kept[@]} of our sources in $1:"
  cat "${kept[@]}"
  return 1
}

thread_sanitizer_stage() {
  cmake -S "$repo_root" -B "$build_root-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOBALTINE_BUILD_PLUGIN=OFF -DCOBALTINE_BUILD_TESTS=OFF -DCOBALTINE_BUILD_BENCHMARKS=OFF \
    -DCOBALTINE_SANITIZE_THREAD=ON "${cmake_args[@]}"
  cmake --build "$build_root-tsan" --parallel "$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest "$build_root-tsan"
}

fuzzing_stage() {
  CC=clang CXX=clang++ cmake -S "$repo_root" -B "$build_root-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOBALTINE_BUILD_PLUGIN=OFF -DCOBALTINE_BUILD_TESTS=OFF -DCOBALTINE_BUILD_BENCHMARKS=OFF \
    -DCOBALTINE_FUZZ=ON "${cmake_args[@]}"
  cmake --build "$build_root-fuzz" --parallel "$jobs"
  run_ctest "$build_root-fuzz"
}

# Leaks checked, the first report ends the run.
address_sanitizer_stage() {
  cmake -S "$repo_root" -B "$build_root-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOBALTINE_BUILD_BENCHMARKS=OFF -DCOBALTINE_SANITIZE_ADDRESS=ON "${cmake_args[@]}"
  cmake --build "$build_root-asan" --parallel "$jobs"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    run_ctest "$build_root-asan"
}

# Everything else: the tests, the benchmarks and the plots' data tool, with the plug-in as
# build.sh builds it. The tests run even if the compiler warned, and the warnings then fail the stage.
release_stage() {
  configure_release
  cmake --build "$build_root" --parallel "$jobs"
  local status=0
  no_warnings_kept "$build_root" || status=$?
  run_ctest "$build_root" || status=$?
  return "$status"
}

stages=()
if ! "$quick"; then
  [[ -d "$repo_root/tests/concurrency" ]] && stages+=("ThreadSanitizer, concurrency tests|build-tsan|thread_sanitizer_stage")
  [[ -d "$repo_root/tests/fuzz" ]] && stages+=("libFuzzer, state reader|build-fuzz|fuzzing_stage")
  stages+=("AddressSanitizer + UBSan, whole suite|build-asan|address_sanitizer_stage")
fi
stages+=("Release, whole suite|build|release_stage")

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
summary=()
total_passed=0
total_failed=0
verdict=0

# Reads a stage's counts from ctest's closing lines. A stage that failed otherwise (it ended before
# its tests ran, or our sources warned) counts as one more failed test, so that the closing count
# never reads as a clean run.
record_stage() { # record_stage LABEL FOLDER STATUS SECONDS LOG
  local label="$1" folder="$2" status="$3" seconds="$4" log="$5"
  local tests=0 failed=0 skipped=0 note=""
  local counts
  counts="$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log" | tail -n 1)"
  if [[ -n "$counts" ]]; then
    read -r failed tests <<< "$counts"
    skipped="$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)' || true)"
    if ((status != 0 && failed == 0)); then
      tests=$((tests + 1))
      failed=1
      note="failed after its tests, counted as one more failed test"
      grep -q '^test: the compiler warned' "$log" && note="our sources warned, counted as one more failed test"
    fi
  elif ((status != 0)); then
    tests=1
    failed=1
    note="ended before its tests ran, counted as one failed test"
  fi
  if [[ "$folder" == build-fuzz ]]; then
    local runs
    runs="$(grep -ho 'stat::number_of_executed_units: [0-9]*' \
      "$build_root-fuzz/Testing/Temporary/LastTest.log" 2>/dev/null | tail -n 1 | awk '{ print $2 }')"
    [[ -n "$runs" ]] && note="${note:+$note; }$runs executions"
  fi
  local passed=$((tests - failed - skipped))
  ((passed < 0)) && passed=0
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  local row
  row="$(printf '  %-52s %5d %7d %7d %8d %6s  %s' "$label ($folder)" "$tests" "$passed" "$failed" \
    "$skipped" "$((seconds / 60))m$(printf '%02d' $((seconds % 60)))s" "$note")"
  summary+=("${row%"${row##*[! ]}"}")
}

for ((i = 0; i < ${#stages[@]}; ++i)); do
  IFS='|' read -r label folder run <<< "${stages[i]}"
  echo
  echo "==== test: stage $((i + 1)) of ${#stages[@]}: $label, in $folder/"
  started=$SECONDS
  set +e
  (set -e; "$run") 2>&1 | tee "$logs/$i.log"
  status="${PIPESTATUS[0]}"
  set -e
  record_stage "$label" "$folder" "$status" "$((SECONDS - started))" "$logs/$i.log"
  if ((status != 0)); then
    verdict=1
    echo "==== test: stage $((i + 1)) of ${#stages[@]} failed: $label"
  fi
done

# The installed plug-in against the one the host-level tests loaded.
if [[ ! -d "$installed_bundle" ]]; then
  bundle_note="the host-level tests loaded $release_bundle; no plug-in is installed at $installed_bundle (bash scripts/build.sh installs it)"
elif diff -rq "$release_bundle" "$installed_bundle" >/dev/null 2>&1; then
  bundle_note="the host-level tests loaded the very plug-in installed at $installed_bundle"
else
  bundle_note="the host-level tests loaded $release_bundle, which differs from the plug-in installed at $installed_bundle (bash scripts/build.sh installs this one)"
fi

echo
echo "==== test: summary"
printf '  %-52s %5s %7s %7s %8s %6s\n' "stage" "tests" "passed" "failed" "skipped" "time"
printf '%s\n' "${summary[@]}"
echo "  $bundle_note"
echo "$total_passed passed, $total_failed failed"
exit "$verdict"
