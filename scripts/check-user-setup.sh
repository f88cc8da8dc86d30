#!/usr/bin/env bash
# Shows that the set-up works for a normal user, from a fresh clone of this repository's HEAD:
#
#   1. without sudo, a package missing: setup stops with the apt-get line for an administrator
#      and changes nothing (no package, no JUCE, no build, no plug-in);
#   2. without sudo, every package present: build.sh unpacks JUCE, builds and installs the plug-in
#      into the user's own ~/.vst3, all as the user;
#   3. with sudo, a package missing: build.sh says it will use sudo and installs the package
#      through it; then `sudo bash scripts/build.sh` installs the plug-in for the user who called
#      sudo, with every file theirs, and leaves root's ~/.vst3 alone.
#
# Run it as root on a Debian machine: bash scripts/check-user-setup.sh
# It works with a throwaway user whose home is a temporary folder, gives that user sudo rights
# through a temporary file in /etc/sudoers.d for case 3 only, and stands in the small package
# `hello` (or COBALTINE_CHECK_PACKAGE) for a missing one. It installs sudo for the check if the
# machine has none. On exit, however it ends, it removes the user, the folder, the sudoers file
# and every package it installed. It needs useradd, setpriv, git and the Debian archive (JUCE's
# source package is fetched as the user), and takes about as long as one full build.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
probe_package="${COBALTINE_CHECK_PACKAGE:-hello}"

[[ "$(id -u)" -eq 0 ]] || { echo "check-user-setup: run this as root" >&2; exit 1; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if installed "$probe_package"; then
  echo "check-user-setup: $probe_package is installed already; name a missing one in COBALTINE_CHECK_PACKAGE" >&2
  exit 1
fi

work="$(mktemp -d /tmp/cobaltine-user-check.XXXXXX)"
chmod 755 "$work"
user="cblt-check-$$"
home="$work/home"
sudoers="/etc/sudoers.d/cobaltine-user-check-$$"
installed_here=() # packages this check installed, removed again on exit

cleanup() {
  rm -f "$sudoers"
  if id "$user" >/dev/null 2>&1; then
    userdel "$user" 2>/dev/null || true
  fi
  rm -rf "$work"
  local remove=()
  for p in "$probe_package" "${installed_here[@]}"; do
    installed "$p" && remove+=("$p")
  done
  # Debian's sudo refuses to go while root has no password unless told that is intended.
  if ((${#remove[@]})); then
    SUDO_FORCE_REMOVE=yes DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${remove[@]}" >/dev/null ||
      echo "check-user-setup: could not remove ${remove[*]}; please remove them by hand" >&2
  fi
}
trap cleanup EXIT

failures=0
passes=0
expect() { # expect DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then
    echo "  ok:     $what"
    passes=$((passes + 1))
  else
    echo "  FAILED: $what"
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" "$1"; }
owned_by_user() { [[ -z "$(find "$1" ! -user "$user" -print -quit)" ]]; }

# Runs a command line as the throwaway user in the clone, with a plain login environment and no
# terminal (so sudo cannot ask for a password); its output goes to the terminal and to a log.
as_user() { # as_user LOG COMMAND-LINE
  local log="$1"
  set +e
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin \
    bash -c "cd '$home/cobaltine' && $2" </dev/null 2>&1 | tee "$log" | sed 's/^/    | /'
  local status="${PIPESTATUS[0]}"
  set -e
  return "$status"
}

useradd --home-dir "$home" --create-home --shell /bin/bash "$user"
git clone -q "$repo_root" "$home/cobaltine"
chown -R "$user:" "$home"
echo "check-user-setup: user $user, home $home, clone of $(git -C "$repo_root" rev-parse --short HEAD)"

root_bundle="/root/.vst3/Cobaltine.vst3"
root_bundle_before="$(stat -c %Y "$root_bundle" 2>/dev/null || echo none)"

echo
echo "1. A normal user without sudo, $probe_package missing"
status=0
as_user "$work/case1.log" "COBALTINE_EXTRA_PACKAGES=$probe_package bash scripts/build.sh" || status=$?
expect "build.sh stops with an error" test "$status" -ne 0
expect "it gives the apt-get line for an administrator" \
  contains "$work/case1.log" "apt-get install --no-install-recommends $probe_package"
expect "$probe_package is not installed" bash -c "! dpkg-query -W -f='\${Status}' $probe_package 2>/dev/null | grep -q 'install ok'"
expect "JUCE is not unpacked" test ! -e "$home/cobaltine/third_party/juce"
expect "nothing is built" test ! -e "$home/cobaltine/build"
expect "no plug-in is installed" test ! -e "$home/.vst3"

echo
echo "2. A normal user without sudo, every package present"
status=0
as_user "$work/case2.log" "bash scripts/build.sh" || status=$?
expect "build.sh succeeds" test "$status" -eq 0
expect "JUCE is unpacked into the clone by the user" owned_by_user "$home/cobaltine/third_party/juce"
expect "the plug-in is in the user's ~/.vst3" test -f "$home/.vst3/Cobaltine.vst3/Contents/x86_64-linux/Cobaltine.so"
expect "build.sh says where it went" contains "$work/case2.log" "Installed $home/.vst3/Cobaltine.vst3 for $user"
expect "every file in the clone and the home is the user's" owned_by_user "$home"

echo
echo "3. A normal user with sudo, $probe_package missing"
if ! command -v sudo >/dev/null 2>&1; then
  echo "  (installing sudo for this check; it is removed again at the end)"
  mapfile -t new_packages < <(apt-get install -s --no-install-recommends sudo | awk '$1 == "Inst" { print $2 }')
  installed_here+=("${new_packages[@]}")
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo >/dev/null
fi
mapfile -t probe_packages < <(apt-get install -s --no-install-recommends "$probe_package" | awk '$1 == "Inst" { print $2 }')
installed_here+=("${probe_packages[@]}")
echo "$user ALL=(ALL) NOPASSWD: ALL" > "$sudoers"
chmod 0440 "$sudoers"
visudo -cqf "$sudoers"

status=0
as_user "$work/case3a.log" "COBALTINE_EXTRA_PACKAGES=$probe_package bash scripts/build.sh" || status=$?
expect "build.sh succeeds" test "$status" -eq 0
expect "it says it installs the missing package with sudo" contains "$work/case3a.log" "installing them with sudo"
expect "$probe_package is installed" installed "$probe_package"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$probe_package" >/dev/null
status=0
as_user "$work/case3b.log" "sudo env COBALTINE_EXTRA_PACKAGES=$probe_package bash scripts/build.sh" || status=$?
expect "sudo bash scripts/build.sh succeeds" test "$status" -eq 0
expect "$probe_package is installed as root" installed "$probe_package"
expect "the build continues as the user" contains "$work/case3b.log" "build.sh: continuing as $user"
expect "the plug-in is installed for the user who called sudo" \
  contains "$work/case3b.log" "Installed $home/.vst3/Cobaltine.vst3 for $user"
expect "every file in the clone and the home is still the user's" owned_by_user "$home"
expect "root's ~/.vst3 is left alone" test "$(stat -c %Y "$root_bundle" 2>/dev/null || echo none)" = "$root_bundle_before"

echo
echo "$passes passed, $failures failed"
((failures == 0))
