#!/usr/bin/env bash
# Builds the VST3 plug-in in Release and installs Cobaltine.vst3 into the user's VST3 folder.
# The tests and the benchmarks are built by scripts/test.sh.
# Run as a normal user (missing packages are installed through sudo), under sudo (the plug-in is
# built and installed for the user who called sudo) or as root.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@"

build_dir="${COBALTINE_BUILD_DIR:-$repo_root/build}"
jobs="$(nproc)"

bash "$repo_root/scripts/setup-deps.sh"

cmake_args=(-S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release)
[[ -n "${JUCE_DIR:-}" ]] && cmake_args+=("-DCOBALTINE_JUCE_DIR=$JUCE_DIR")
cmake "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$jobs" --target Cobaltine_VST3

bundle="$build_dir/plugin/Cobaltine_artefacts/Release/VST3/Cobaltine.vst3"
case "$(uname -s)" in
  Darwin) vst3_dir="$HOME/Library/Audio/Plug-Ins/VST3" ;;
  *)      vst3_dir="$HOME/.vst3" ;;
esac
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Cobaltine.vst3"
cp -R "$bundle" "$vst3_dir/"
echo "Installed $vst3_dir/Cobaltine.vst3 for $(id -un)"
echo "To remove it: rm -rf '$vst3_dir/Cobaltine.vst3'"
