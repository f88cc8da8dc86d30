#!/usr/bin/env bash
# Builds the VST3 plug-in in Release and installs Cobaltine.vst3 into the user's VST3 folder.
# The tests and the benchmarks are built by scripts/test.sh, in the same build folder with the same
# settings, so it goes on from here without building the plug-in again.
# Run as a normal user (missing packages are installed through sudo), under sudo (the plug-in is
# built and installed for the user who called sudo) or as root.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@"
source "$repo_root/scripts/release-build.sh"

bash "$repo_root/scripts/setup-deps.sh"

configure_release
cmake --build "$release_build_dir" --parallel "$(nproc)" --target Cobaltine_VST3

mkdir -p "$(dirname "$installed_bundle")"
rm -rf "$installed_bundle"
cp -R "$release_bundle" "$installed_bundle"
echo "Installed $installed_bundle for $(id -un)"
echo "To remove it: rm -rf '$installed_bundle'"
