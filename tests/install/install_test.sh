#!/usr/bin/env bash
# Installs the program of a build directory the way a user does, stripped,
# into a temporary prefix, then checks that the installed program runs, sets
# up a repository and carries no debug sections.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --strip --prefix "$tmp/prefix" >/dev/null
program="$tmp/prefix/bin/dornic"
[ -x "$program" ] || fail "no program at $program"
installed=$(find "$tmp/prefix" -type f | sed "s|^$tmp/prefix/||")
[ "$installed" = bin/dornic ] || fail "installed more than bin/dornic: $installed"

if readelf -S --wide "$program" | grep -q '\.debug_'; then
  fail "the installed program keeps debug sections"
fi

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" GIT_CONFIG_NOSYSTEM=1 LC_ALL=C TZ=UTC
mkdir -p "$HOME" "$tmp/repo"
version=$("$program" version) || fail "version exited with $?"
[ "$version" = "dornic $(tr -d '\n' < "$(dirname "$0")/../../VERSION")" ] || fail "version printed: $version"

git -C "$tmp/repo" init -q
(cd "$tmp/repo" && "$program" init >/dev/null) || fail "init exited with $?"
[ -f "$tmp/repo/.dornic/config.yaml" ] || fail "init wrote no .dornic/config.yaml"
echo "install: ok"
