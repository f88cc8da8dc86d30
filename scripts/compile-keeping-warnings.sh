#!/usr/bin/env bash
# The compiler launcher of every build (set in the top-level CMakeLists.txt):
#
#   compile-keeping-warnings.sh SOURCE_ROOT COMPILER ARGS...
#
# Runs the compile as given and shows its messages as usual. When the source is one of ours (under
# dsp/, plugin/, tests/, bench/ or scripts/ of SOURCE_ROOT) and the compiler warned, the messages
# are kept beside the object as OBJECT.warnings; a clean compile removes that file. So a warning
# never stops a user's build on a newer compiler, yet it stays on record until its source is fixed,
# whichever command built the object: the test command fails on any such file. Both commands thus
# configure build/ alike and share its objects.
set -uo pipefail

root="$1"
shift

object=""
source=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    -o) object="${args[i + 1]}" ;;
    -c) source="${args[i + 1]}" ;;
  esac
done

ours=false
case "$source" in
  "$root"/dsp/* | "$root"/plugin/* | "$root"/tests/* | "$root"/bench/* | "$root"/scripts/*) ours=true ;;
esac
if ! "$ours" || [[ -z "$object" ]]; then
  exec "$@"
fi

messages="$(mktemp)"
trap 'rm -f "$messages"' EXIT
"$@" 2> "$messages"
status=$?
cat "$messages" >&2
if ((status == 0)) && grep -q 'warning:' "$messages"; then
  cp "$messages" "$object.warnings"
else
  rm -f "$object.warnings"
fi
exit "$status"
