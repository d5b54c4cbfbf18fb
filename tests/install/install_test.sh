#!/usr/bin/env bash
# Installs the build into a staging prefix and uses it as a user would: two clients
# built against it (pkg-config and find_package) and the installed vrs, each run with
# a virtual camera attached and without LD_LIBRARY_PATH.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VRS_VIRTUAL
set -euo pipefail
build=$1 source=$2 virtual=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
unset LD_LIBRARY_PATH

cmake --install "$build" --prefix "$stage" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }

for f in include/varenstar/VRSApi.h lib/pkgconfig/varenstar.pc lib/cmake/Varenstar/VarenstarConfig.cmake \
         lib/udev/rules.d/60-varenstar.rules share/man/man1/vrs.1.gz share/man/man1/vrs-virtual.1.gz share/man/man1/x2-host.1.gz share/man/man1/indi_varenstar_ccd.1.gz \
         bin/vrs bin/vrs-virtual bin/x2-host bin/indi_varenstar_ccd share/varenstar/ui/VarenstarCamera.ui; do
    [ -e "$stage/$f" ] || fail "$f is not installed"
done
ls "$stage"/lib/libvarenstar.so.3 >/dev/null || fail "no versioned library"

# Every search path an installed program or library carries names a folder of the
# prefix that exists; the library and the plug-in need none.
while IFS= read -r -d '' f; do
    head -c 4 "$f" | grep -q ELF || continue
    for dir in $(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' | tr ':' ' '); do
        resolved=${dir//\$ORIGIN/$(dirname "$f")}
        [ -d "$resolved" ] || fail "$f has RUNPATH $dir, and $resolved does not exist"
    done
done < <(find "$stage" -type f -print0)
for f in "$stage"/lib/libvarenstar.so.3 "$stage"/lib/varenstar/libx2_varenstar.so; do
    if readelf -d "$f" | grep -E 'RUNPATH|RPATH' >/dev/null; then fail "$f carries a search path"; fi
done

# The rule lets the seated user in, and never opens the camera to everyone.
rule=$stage/lib/udev/rules.d/60-varenstar.rules
grep -q 'ATTR{idVendor}=="a0a0"' "$rule" || fail "the rule does not match the vendor"
grep -q 'TAG+="uaccess"' "$rule" || fail "the rule does not give the seat access"
if grep -oE 'MODE="?[0-7]+' "$rule" | grep -qE '[2367]$'; then fail "the rule makes the device world-writable"; fi
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then udevadm verify "$rule"; fi

camera=(--camera "Merrow 455M PRO" --serial INSTALL1)
want="0 Merrow 455M PRO INSTALL1"

# pkg-config, with the library found through the path the file gives.
export PKG_CONFIG_PATH=$stage/lib/pkgconfig
libdir=$(pkg-config --variable=libdir varenstar)
cc -o "$work/pc-client" "$source/tests/install/client/client.c" $(pkg-config --cflags --libs varenstar) \
    -Wl,-rpath,"$libdir"
out=$("$virtual" "${camera[@]}" -- "$work/pc-client") || fail "pkg-config client: $out"
[ "$out" = "$want" ] || fail "pkg-config client printed '$out'"

# find_package(Varenstar).
cmake -S "$source/tests/install/client" -B "$work/cmake-client" -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$work/cmake-client" >/dev/null
out=$("$virtual" "${camera[@]}" -- "$work/cmake-client/client") || fail "CMake client: $out"
[ "$out" = "$want" ] || fail "CMake client printed '$out'"

# The installed vrs loads the installed library.
# (grep reads all of ldd's lines: with -q it could stop early, and the pipe fail.)
ldd "$stage/bin/vrs" | grep -F "$stage/bin/../lib/libvarenstar.so.3" >/dev/null || fail "vrs loads $(ldd "$stage/bin/vrs" | grep varenstar)"
out=$("$virtual" "${camera[@]}" -- "$stage/bin/vrs" list) || fail "installed vrs: $out"
grep -q INSTALL1 <<<"$out" || fail "installed vrs list printed '$out'"
# The installed x2-host finds the installed plug-in and its dialogs by itself.
out=$("$virtual" "${camera[@]}" -- "$stage/bin/x2-host" --settings "$work/x2-host.ini" list 2>&1) ||
    fail "installed x2-host: $out"
grep -q "\[INSTALL1\]" <<<"$out" || fail "installed x2-host list printed '$out'"
echo "installed layout, clients and tools work"
