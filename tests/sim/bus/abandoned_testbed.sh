#!/usr/bin/env bash
# A launcher killed outright (SIGKILL: no chance to clean up) leaves its testbed
# behind; the next testbed removes it, and leaves alone what is not abandoned: one
# whose owner still runs, and folders it did not make.
# Usage: abandoned_testbed.sh VRS_VIRTUAL
set -euo pipefail
virtual=$1
tmp=${TMPDIR:-/tmp}
fail() { echo "FAIL: $*" >&2; exit 1; }

left=$("$virtual" -- sh -c 'echo "$UMOCKDEV_DIR"; kill -KILL $PPID') || true
[ -n "$left" ] && [ -d "$left" ] || fail "the killed launcher's testbed is not there to clean up ('$left')"

alive=$(mktemp -d "$tmp/umockdev.XXXXXX")
echo $$ >"$alive/.vrs-owner"
foreign=$(mktemp -d "$tmp/umockdev.XXXXXX")
trap 'rm -rf "$alive" "$foreign" "$left"' EXIT

"$virtual" -- true
[ ! -e "$left" ] || fail "the abandoned testbed $left is still there"
[ -d "$alive" ] || fail "a testbed whose owner runs was removed"
[ -d "$foreign" ] || fail "a folder without an owner was removed"
echo "abandoned testbeds are removed"
