#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root),
# and unpacks JUCE 8 into third_party/juce unless JUCE_DIR points elsewhere.
# Idempotent: a second run only checks.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# JUCE 8: an explicit checkout wins; otherwise Debian trixie's source package.
if [[ -n "${JUCE_DIR:-}" ]]; then
  exit 0
fi
juce_dir="$repo_root/third_party/juce"
if [[ -f "$juce_dir/CMakeLists.txt" ]]; then
  exit 0
fi

# The index is verified with the archive key, and apt checks every file against it.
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
apt-get "${apt_opts[@]}" update -qq
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only juce)
dsc="$(ls "$work"/src/juce_*.dsc | head -n 1)"
(cd "$work/src" && dpkg-source -x "$dsc" juce-unpacked >/dev/null)
mkdir -p "$repo_root/third_party"
rm -rf "$juce_dir"
mv "$work/src/juce-unpacked" "$juce_dir"
echo "setup: JUCE $(basename "$dsc" .dsc | sed 's/^juce_//') unpacked into third_party/juce"
