# Sourced by the set-up, build, test and plot commands.
#
# Under sudo only the Debian packages are installed as root; everything that writes into the
# checkout or a home folder (JUCE's unpacking, the build, the installed plug-in) runs as the user
# who called sudo, so the files are theirs and the plug-in lands in their own ~/.vst3.
# Run as root without sudo, and in CI (CI=true), the commands work as root, as they always did.

invoked_through_sudo() {
  [[ "$(id -u)" -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root && "${CI:-}" != true ]] &&
    id "$SUDO_USER" >/dev/null 2>&1 && command -v sudo >/dev/null 2>&1
}

# continue_as_invoking_user SCRIPT ARGS... : under sudo, installs the missing packages as root,
# then runs SCRIPT again as the invoking user and exits with its status. Otherwise it returns.
continue_as_invoking_user() {
  invoked_through_sudo || return 0
  local script="$1"
  shift
  bash "$(dirname "${BASH_SOURCE[0]}")/setup-deps.sh" --packages-only
  echo "$(basename "$script"): continuing as $SUDO_USER"
  local keep=()
  for name in JUCE_DIR COBALTINE_BUILD_DIR COBALTINE_EXTRA_PACKAGES CC CXX; do
    [[ -n "${!name:-}" ]] && keep+=("$name=${!name}")
  done
  exec sudo -u "$SUDO_USER" -H env "${keep[@]}" bash "$script" "$@"
}
