#!/usr/bin/env bash
# scripts/install reads its options before it builds or installs anything:
# --help prints the usage and exits 0, an unknown option prints it to
# standard error and exits 2. Every build and package tool on the PATH of
# these runs fails and leaves a mark, so any start of a build shows.
set -euo pipefail
install="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tmp/bin" "$tmp/cwd"
for tool in cmake ninja apt-get sudo dpkg-query; do
  printf '#!/bin/sh\ntouch "%s/ran-%s"\nexit 1\n' "$tmp" "$tool" > "$tmp/bin/$tool"
  chmod +x "$tmp/bin/$tool"
done
export PATH="$tmp/bin:$PATH"

# Runs the script in an empty directory; sets out, err and code.
run() {
  code=0
  (cd "$tmp/cwd" && "$install" "$@") > "$tmp/out" 2> "$tmp/err" || code=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
  ran=$(cd "$tmp" && ls -d ran-* 2>/dev/null || true)
  [ -z "$ran" ] || fail "$*: started $ran"
  [ -z "$(ls -A "$tmp/cwd")" ] || fail "$*: made $(ls -A "$tmp/cwd")"
}

run --help
[ "$code" = 0 ] || fail "--help exited with $code"
[ -z "$err" ] || fail "--help wrote to standard error: $err"
usage=$out
for want in "usage: scripts/install [PREFIX]" "PREFIX/bin/dornic" "PREFIX defaults to ~/.local" \
    "replaces the installed program"; do
  case "$usage" in *"$want"*) ;; *) fail "the usage does not say \"$want\": $usage" ;; esac
done

run -h
[ "$code" = 0 ] && [ "$out" = "$usage" ] && [ -z "$err" ] || fail "-h exited with $code: $out$err"

run -x
[ "$code" = 2 ] || fail "-x exited with $code"
[ -z "$out" ] || fail "-x wrote to standard output: $out"
[ "$err" = "scripts/install: unknown option -x"$'\n'"$usage" ] || fail "-x wrote: $err"

run "$tmp/prefix" --help
[ "$code" = 2 ] && [ -z "$out" ] || fail "two arguments exited with $code: $out"
[ "$err" = "scripts/install: more than one PREFIX given"$'\n'"$usage" ] || fail "two arguments wrote: $err"
[ ! -e "$tmp/prefix" ] || fail "two arguments made the prefix"
echo "install usage: ok"
