#!/usr/bin/env bash
# Installs the Debian packages with dpkg on this machine, uses what each one gives as
# a user would, with virtual cameras, then purges them and checks that nothing of
# theirs is left. Run as root, with none of the packages installed beforehand.
# Usage: deb_test.sh DEB...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

debs=()
packages=()
for deb in "$@"; do
    debs+=("$(realpath "$deb")")
    packages+=("$(dpkg-deb -f "$deb" Package)")
done
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
        fail "$p is installed already; this test would remove it"
    fi
done

work=$(mktemp -d)
cleanup() {
    dpkg -P "${packages[@]}" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# Where Python does not find the source tree's own package.
cd "$work"
unset LD_LIBRARY_PATH PYTHONPATH VARENSTAR_LIBRARY

# The library's maintainer scripts tell udev about the rule when udev runs, and keep
# quiet when it does not: run in a mount namespace whose /run has, or lacks, udev's
# control socket, with a udevadm that notes its arguments.
library=$(printf '%s\n' "${debs[@]}" | grep '/libvarenstar3_')
dpkg-deb -e "$library" "$work/control"
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/udevadm-calls" >"$work/bin/udevadm"
chmod +x "$work/bin/udevadm"
udev_calls() {  # SCRIPT ARGUMENT running|stopped
    rm -f "$work/udevadm-calls"
    unshare --mount sh -c 'mount -t tmpfs none /run && mkdir /run/udev &&
        if [ "$3" = running ]; then python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"/run/udev/control\")"; fi &&
        PATH="$4:$PATH" sh "$1" "$2"' sh "$work/control/$1" "$2" "$3" "$work/bin" >/dev/null ||
        fail "$1 $2 with udev $3"
    cat "$work/udevadm-calls" 2>/dev/null || true
}
want=$'control --reload-rules\ntrigger --subsystem-match=usb --attr-match=idVendor=a0a0 --action=add'
[ "$(udev_calls postinst configure running)" = "$want" ] || fail "postinst told udev: $(udev_calls postinst configure running)"
[ -z "$(udev_calls postinst configure stopped)" ] || fail "postinst called udevadm with no udev running"
[ "$(udev_calls postrm remove running)" = "control --reload-rules" ] || fail "postrm told udev: $(udev_calls postrm remove running)"
[ -z "$(udev_calls postrm remove stopped)" ] || fail "postrm called udevadm with no udev running"
if grep -q ldconfig "$work"/control/post* "$work"/control/pre* 2>/dev/null; then fail "a maintainer script calls ldconfig"; fi
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" || fail "the library does not trigger ldconfig"

for deb in "${debs[@]}"; do dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >>"$work/shipped"; done
dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }

# No installed program or library carries a search path: everything is where the
# loader looks.
while read -r f; do
    [ -f "$f" ] && head -c 4 "$f" | grep -q ELF || continue
    if readelf -d "$f" | grep -E 'RUNPATH|RPATH' >/dev/null; then fail "$f has $(readelf -d "$f" | grep -E 'RUNPATH|RPATH')"; fi
done <"$work/shipped"

for page in vrs vrs-virtual vrs-alpaca x2-host indi_varenstar_ccd; do
    man -w "$page" >/dev/null 2>&1 || fail "no man page $page"
done
pkg-config --exists varenstar || fail "pkg-config does not find the installed library"
[ -f /usr/lib/udev/rules.d/60-varenstar.rules ] || fail "no udev rule installed"

camera=(--camera "Merrow 455M PRO" --serial DEBPKG1)
out=$(/usr/bin/vrs-virtual "${camera[@]}" -- /usr/bin/vrs list 2>&1) || fail "vrs list: $out"
grep -q DEBPKG1 <<<"$out" || fail "the installed vrs list printed: $out"

# x2-host loads the installed plug-in and its dialogs, and takes a frame through it.
out=$(/usr/bin/vrs-virtual "${camera[@]}" -- x2-host --settings "$work/x2-host.ini" list 2>&1) ||
    fail "x2-host list: $out"
grep -q "\[DEBPKG1\]" <<<"$out" || fail "the installed x2-host list printed: $out"
out=$(/usr/bin/vrs-virtual "${camera[@]}" -- x2-host --settings "$work/x2-host.ini" expose --exposure 0.01 \
      --out "$work/x2.fits" 2>&1) || fail "x2-host expose: $out"
[ -s "$work/x2.fits" ] || fail "x2-host wrote no frame: $out"

# Debian's own interpreter, as a user of the package has it, whatever else is on PATH.
python=/usr/bin/python3
"$python" -c 'import varenstar' || fail "python3 cannot import varenstar"
out=$(/usr/bin/vrs-virtual "${camera[@]}" -- "$python" -c \
      'import varenstar; print(varenstar.__file__, [c.serial for c in varenstar.list_cameras()])' 2>&1) ||
    fail "python3 with a camera: $out"
grep -q "^/usr/lib/python3/dist-packages/varenstar/__init__.py \['DEBPKG1'\]" <<<"$out" ||
    fail "the installed Python module printed: $out"

# indiserver starts the driver by its name, as a client's driver list has it, and
# the driver offers the camera.
out=$(/usr/bin/vrs-virtual --camera "Fennic-C PRO" --serial DEBINDI1 -- "$python" - "$here/../indi" "$work" <<'PY' 2>&1
import sys
sys.path.insert(0, sys.argv[1])
from indi_client import IndiClient, IndiServer
server = IndiServer(["indi_varenstar_ccd"], sys.argv[2] + "/indi")
try:
    IndiClient(server.port).wait_devices(["Fennic-C PRO DEBINDI1"])
    print("INDI device listed")
finally:
    server.stop()
PY
) || fail "indiserver indi_varenstar_ccd: $out"
grep -q "INDI device listed" <<<"$out" || fail "indiserver indi_varenstar_ccd: $out"

# Purged, nothing of the packages is left.
dpkg -P "${packages[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -P"; }
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed && fail "$p is still installed"
done
left=()
while read -r f; do [ -e "$f" ] || [ -L "$f" ] && left+=("$f"); done <"$work/shipped"
for d in /usr/lib/python3/dist-packages/varenstar /usr/share/varenstar /usr/share/doc/libvarenstar3 \
         "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/varenstar" /usr/include/varenstar; do
    [ -e "$d" ] && left+=("$d")
done
((${#left[@]} == 0)) || fail "left behind after dpkg -P: ${left[*]}"
echo "the packages install, work and purge without a trace"
