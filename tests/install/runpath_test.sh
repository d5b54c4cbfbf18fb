#!/usr/bin/env bash
# No program or library of the build tree names an empty runpath entry: the loader
# takes one for the current directory, so a library dropped wherever a program from
# the build tree is started would be loaded in place of ours.
# Usage: runpath_test.sh BUILD_DIR (its programs in bin/, libraries and the plug-in under lib/)
set -euo pipefail
build=$1
checked=0 bad=0
while IFS= read -r -d '' f; do
    head -c 4 "$f" | grep -q 'ELF' || continue
    checked=$((checked + 1))
    while read -r path; do
        case ":$path:" in
            *::*) echo "FAIL: $f has the runpath [$path] with an empty entry" >&2; bad=1 ;;
        esac
    done < <(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
done < <(find "$build/bin" "$build/lib" -type f \( -perm -u+x -o -name '*.so*' \) -print0)
[ "$checked" -gt 0 ] || { echo "FAIL: no programs under $build" >&2; exit 1; }
exit $bad
