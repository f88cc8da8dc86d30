#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, and unpacks JUCE 8 into
# third_party/juce unless JUCE_DIR points elsewhere. Idempotent: a second run only checks.
#
#   bash scripts/setup-deps.sh [--packages-only]
#
# COBALTINE_EXTRA_PACKAGES names more Debian packages to install with these (the plots' gnuplot).
# While another package manager run (an unattended upgrade, say) holds apt's or dpkg's lock, it
# waits for it, up to COBALTINE_PACKAGE_LOCK_WAIT seconds (600).
# Missing packages are installed with apt-get as root, or through sudo for a normal user. Without
# sudo it stops before changing anything and prints the apt-get line for an administrator.
# Everything else runs as the user (under sudo: as the user who called it).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages_only=false
[[ "${1:-}" == --packages-only ]] && packages_only=true
read -r -a extra_packages <<< "${COBALTINE_EXTRA_PACKAGES:-}"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev xz-utils
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  libasound2-dev
  clang libclang-rt-dev
  xvfb x11-utils fonts-dejavu-core fonts-liberation2 fontconfig
)

missing=()
for p in "${packages[@]}" "${extra_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

cannot_install() {
  {
    echo "setup: these Debian packages are missing, and this user cannot install them:"
    echo "    ${missing[*]}"
    echo "Ask an administrator to run:"
    echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    echo "then run this command again. Nothing has been installed or changed."
  } >&2
  exit 1
}

lock_wait="${COBALTINE_PACKAGE_LOCK_WAIT:-600}"
package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints the process holding one of the package locks and succeeds, or fails if none is held.
# dpkg and apt take them as fcntl locks, which /proc/locks lists by device and inode; reading it
# needs no rights, so a normal user can tell before sudo is asked.
package_lock_holder() {
  [[ -r /proc/locks ]] || return 1
  local file dev pid
  for file in "${package_locks[@]}"; do
    [[ -e "$file" ]] || continue
    dev="$(stat -c %d "$file")"
    pid="$(awk -v id="$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) \
      "$(stat -c %i "$file")")" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)"
    if [[ -n "$pid" ]]; then
      echo "$file (process $pid, $(cat "/proc/$pid/comm" 2>/dev/null || echo unknown))"
      return 0
    fi
  done
  return 1
}

wait_for_package_locks() {
  local holder waited=0
  holder="$(package_lock_holder)" || return 0
  echo "setup: another package manager run holds $holder; waiting for it to finish, at most $lock_wait s"
  while holder="$(package_lock_holder)"; do
    if ((waited >= lock_wait)); then
      echo "setup: after $lock_wait s the package manager still holds $holder; run this command again once it is done" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
  echo "setup: the package manager is done after $waited s; going on"
}

# The lock can still be taken between the wait and apt-get: then apt-get waits for it as well.
apt_lock_opts=(-o "DPkg::Lock::Timeout=$lock_wait")

if ((${#missing[@]})); then
  if [[ "$(id -u)" -eq 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    wait_for_package_locks
    apt-get "${apt_lock_opts[@]}" update -qq
    apt-get "${apt_lock_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
  else
    command -v sudo >/dev/null 2>&1 || cannot_install
    echo "setup: these Debian packages are missing: ${missing[*]}"
    wait_for_package_locks
    echo "setup: installing them with sudo apt-get (sudo may ask for your password)"
    sudo DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_opts[@]}" update -qq || cannot_install
    sudo DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_opts[@]}" install -y -qq --no-install-recommends \
      "${missing[@]}" || cannot_install
  fi
fi

"$packages_only" && exit 0

# JUCE is unpacked into the checkout, so under sudo that is the invoking user's work.
source "$repo_root/scripts/invoking-user.sh"
if invoked_through_sudo; then
  exec sudo -u "$SUDO_USER" -H env ${JUCE_DIR:+"JUCE_DIR=$JUCE_DIR"} bash "${BASH_SOURCE[0]}"
fi

# JUCE 8: an explicit checkout wins; otherwise Debian trixie's source package.
if [[ -n "${JUCE_DIR:-}" ]]; then
  exit 0
fi
juce_dir="$repo_root/third_party/juce"
if [[ -f "$juce_dir/CMakeLists.txt" ]]; then
  exit 0
fi

# JUCE 8 is Debian trixie's source package, whatever this machine's own release. Its Sources index
# is verified with the archive key, and apt checks every file it fetches against the index's
# checksums. The .dsc's inline signature is its uploader's, for whom no keyring is installed here,
# so dpkg-source is not asked to check it again: it could only print that it cannot.
# Reuse the archive this machine already uses; only the suite differs.
archive=""
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] || continue
  archive="$(awk '/^URIs:/ { print $2; exit }' "$f")"
  [[ -n "$archive" ]] && break
done
if [[ -z "$archive" && -f /etc/apt/sources.list ]]; then
  archive="$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
fi
[[ -n "$archive" ]] || { echo "setup: no Debian archive found in the apt configuration" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive trixie main" > "$work/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "APT::Sandbox::User=root"
)
echo "setup: fetching JUCE 8 from Debian trixie's source package (index signed by the archive key, files checked against it)"
apt-get "${apt_opts[@]}" update -qq
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only juce >/dev/null)
dsc="$(ls "$work"/src/juce_*.dsc | head -n 1)"
(cd "$work/src" && dpkg-source --no-check -x "$dsc" juce-unpacked >/dev/null)
mkdir -p "$repo_root/third_party"
rm -rf "$juce_dir"
mv "$work/src/juce-unpacked" "$juce_dir"
echo "setup: JUCE $(basename "$dsc" .dsc | sed 's/^juce_//') unpacked into third_party/juce"
