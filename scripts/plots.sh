#!/usr/bin/env bash
# Renders the README's plots from the engine's real output: builds the plot data tool (engine
# only, no JUCE), runs it, and draws docs/steady-state.png, docs/tone-bursts.png and
# docs/emphasis.png with gnuplot (installed from Debian if missing, like the build's packages).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export COBALTINE_EXTRA_PACKAGES="${COBALTINE_EXTRA_PACKAGES:-} gnuplot-nox"
source "$repo_root/scripts/invoking-user.sh"
continue_as_invoking_user "${BASH_SOURCE[0]}" "$@"

build_dir="${COBALTINE_BUILD_DIR:-$repo_root/build}-plots"

bash "$repo_root/scripts/setup-deps.sh" --packages-only

cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCOBALTINE_BUILD_PLUGIN=OFF -DCOBALTINE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target cobaltine_plot_data

data="$build_dir/plot-data"
mkdir -p "$data"
echo "plots: rendering the engine's output (about half a minute)"
"$build_dir/scripts/plots/cobaltine_plot_data" "$data"
gnuplot -e "data='$data'; out='$repo_root/docs'" "$repo_root/scripts/plots/plots.gp"
echo "plots: wrote docs/steady-state.png, docs/tone-bursts.png and docs/emphasis.png from $data"
