#!/usr/bin/env bash
# scripts/setup-deps.sh while another package manager run holds dpkg's lock:
#
#   1. held for a few seconds: it says it waits, calls apt-get only once the lock is free, and succeeds;
#   2. held longer than it may wait: it says so and stops without calling apt-get.
#
# The lock is taken from here as dpkg and apt take it (an fcntl lock on /var/lib/dpkg/lock-frontend).
# Nothing is installed: a package that is not there makes the script want apt-get, and a stand-in
# apt-get first on PATH only notes when it was called.
#
#   bash tests/setup/package-lock-wait.sh REPO_ROOT     (exit status 77: skipped)
set -euo pipefail

repo_root="$1"
lock=/var/lib/dpkg/lock-frontend

skip() { echo "skipped: $1"; exit 77; }
[[ "$(id -u)" -eq 0 ]] || skip "taking dpkg's lock needs root"
[[ -e "$lock" && -r /proc/locks ]] || skip "no $lock or /proc/locks here"
command -v perl >/dev/null 2>&1 || skip "no perl to hold the lock with"

work="$(mktemp -d)"
holder=""
release_lock() {
  if [[ -n "$holder" ]]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
  fi
  holder=""
}
trap 'release_lock; rm -rf "$work"' EXIT

mkdir "$work/bin"
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$(date +%s%N) \$*" >> "$work/apt-get.calls"
STUB
chmod +x "$work/bin/apt-get"

# hold_lock SECONDS: takes the lock in the background, notes the time just before letting it go.
hold_lock() {
  rm -f "$work/locked" "$work/released"
  perl -MFcntl -e '
    my ($path, $seconds, $locked, $released) = @ARGV;
    open(my $fh, "+<", $path) or die "open $path: $!";
    my $whole_file = pack("s s x4 q q l x4", F_WRLCK, 0, 0, 0, 0); # struct flock
    fcntl($fh, F_SETLKW, $whole_file) or die "lock $path: $!";
    open(my $note, ">", $locked) and close($note);
    sleep $seconds;
    system("sh", "-c", "date +%s%N > \"$released\"");
  ' "$lock" "$1" "$work/locked" "$work/released" &
  holder=$!
  for _ in $(seq 100); do
    [[ -e "$work/locked" ]] && return 0
    sleep 0.1
  done
  echo "could not take $lock" >&2
  exit 1
}

run_setup() { # run_setup LOG [VARIABLE=VALUE...]
  local log="$1"
  shift
  env PATH="$work/bin:$PATH" COBALTINE_EXTRA_PACKAGES=cobaltine-lock-test-absent-package "$@" \
    bash "$repo_root/scripts/setup-deps.sh" --packages-only > "$log" 2>&1
}

failures=0
expect() { # expect DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then
    echo "ok:     $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
says() { grep -qF -- "$2" "$1"; }
first_call_after_release() {
  [[ -s "$work/apt-get.calls" && -s "$work/released" ]] &&
    (($(head -n 1 "$work/apt-get.calls" | cut -d' ' -f1) > $(cat "$work/released")))
}

echo "1. The lock held for 3 s"
rm -f "$work/apt-get.calls"
hold_lock 3
status=0
run_setup "$work/short.log" || status=$?
release_lock
sed 's/^/    | /' "$work/short.log"
expect "setup succeeds" test "$status" -eq 0
expect "it says that it waits, and for what" says "$work/short.log" "holds $lock (process"
expect "apt-get runs only after the lock is let go" first_call_after_release
expect "apt-get is asked to wait for the lock too" says "$work/apt-get.calls" "DPkg::Lock::Timeout="

echo "2. The lock held longer than setup may wait (2 s)"
rm -f "$work/apt-get.calls"
hold_lock 60
status=0
run_setup "$work/long.log" COBALTINE_PACKAGE_LOCK_WAIT=2 || status=$?
release_lock
sed 's/^/    | /' "$work/long.log"
expect "setup fails" test "$status" -ne 0
expect "it says the package manager is still busy" says "$work/long.log" "after 2 s the package manager still holds $lock"
expect "apt-get is not called" test ! -e "$work/apt-get.calls"

((failures == 0))
