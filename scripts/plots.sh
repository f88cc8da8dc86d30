#!/usr/bin/env bash
# Renders the README's plots from the engine's real output: builds the plot data tool in build/, the
# Release build that the build and test commands share (same settings and warnings), runs it, and
# draws docs/steady-state.png, docs/tone-bursts.png and docs/emphasis.png with gnuplot (installed
# from Debian if missing, like the build's packages).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export COBALTINE_EXTRA_PACKAGES="${COBALTINE_EXTRA_PACKAGES:-} gnuplot-nox"
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@"
source "$repo_root/scripts/release-build.sh"

bash "$repo_root/scripts/setup-deps.sh"

configure_release >/dev/null
cmake --build "$release_build_dir" --parallel "$(nproc)" --target cobaltine_plot_data

data="$release_build_dir/plot-data"
mkdir -p "$data"
echo "plots: rendering the engine's output (about half a minute)"
"$release_build_dir/scripts/plots/cobaltine_plot_data" "$data"
gnuplot -e "data='$data'; out='$repo_root/docs'" "$repo_root/scripts/plots/plots.gp"
echo "plots: wrote docs/steady-state.png, docs/tone-bursts.png and docs/emphasis.png from $data"
