#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets there: the
# programs, the shared library with its version links, the one public header and
# nothing internal; then builds and runs a C client against that tree alone.
# Arguments: cmake, the build folder, a C compiler, the C client's source, and the
# client's extra compiler flags (may be empty).
set -euo pipefail
cmake_bin=$1 build=$2 cc=$3 client=$4 flags=${5:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake_bin" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install layout: $*" >&2; exit 1; }
for f in bin/vrs bin/vrs-virtual include/varenstar/VRSApi.h lib/libvarenstar.so; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/vrs" ] && [ -x "$prefix/bin/vrs-virtual" ] || fail "programs not executable"
[ -L "$prefix/lib/libvarenstar.so" ] || fail "libvarenstar.so is not the development link"
soname=$(readlink "$prefix/lib/libvarenstar.so")
[[ $soname =~ ^libvarenstar\.so\.[0-9]+$ ]] || fail "the link points at '$soname', not the soname"
[ -L "$prefix/lib/$soname" ] || fail "$soname is not a link"
real=$(readlink "$prefix/lib/$soname")
[[ $real =~ ^libvarenstar\.so\.[0-9]+\.[0-9]+\.[0-9]+$ ]] && [ -f "$prefix/lib/$real" ] || fail "no versioned library"
headers=$(cd "$prefix/include" && find . -type f | sort)
[ "$headers" = "./varenstar/VRSApi.h" ] || fail "headers other than the public one: $headers"
if find "$prefix" -name '*_tests' -o -name '*.a' -o -name '*bench*' | grep -q .; then
    fail "tests, benchmarks or static libraries installed"
fi

# shellcheck disable=SC2086 # the flags are words
"$cc" $flags -std=c99 -Wall -Werror -I"$prefix/include/varenstar" "$client" -L"$prefix/lib" -lvarenstar \
    -Wl,-rpath,"$prefix/lib" -o "$prefix/client"
[ "$("$prefix/client")" = ok ] || fail "the C client failed against the installed tree"
