# Sourced by the build, test and plot commands: the one Release configuration of build/. Every
# command configures it with exactly these settings, so none rebuilds what another has built.
# Needs repo_root.

release_build_dir="${COBALTINE_BUILD_DIR:-$repo_root/build}"
release_bundle="$release_build_dir/plugin/Cobaltine_artefacts/Release/VST3/Cobaltine.vst3"

case "$(uname -s)" in
  Darwin) installed_bundle="$HOME/Library/Audio/Plug-Ins/VST3/Cobaltine.vst3" ;;
  *)      installed_bundle="$HOME/.vst3/Cobaltine.vst3" ;;
esac

configure_release() {
  local args=(-S "$repo_root" -B "$release_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release)
  [[ -n "${JUCE_DIR:-}" ]] && args+=("-DCOBALTINE_JUCE_DIR=$JUCE_DIR")
  cmake "${args[@]}"
}
