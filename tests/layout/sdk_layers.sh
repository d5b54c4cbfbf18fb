#!/bin/sh
# The folders of sdk/ are its layers: a file includes headers of its own folder and
# of the folders below it, never of one above. Prints every include that breaks the
# order and fails if there is one.
set -eu
sdk="$1/sdk"

# The folders a folder may include from, its own first.
allowed() {
    case "$1" in
        common) echo "common" ;;
        imaging) echo "imaging common" ;;
        usb) echo "usb common" ;;
        camera) echo "camera usb imaging common" ;;
        sensors) echo "sensors camera usb imaging common" ;;
        registry) echo "registry sensors camera usb imaging common" ;;
        api) echo "api registry sensors camera usb imaging common" ;;
        *) echo "" ;;
    esac
}

# The folder of sdk/ that holds a header, or nothing for one from elsewhere.
owner() {
    for d in "$sdk"/*/; do
        if [ -e "$d$1" ]; then
            basename "$d"
            return
        fi
    done
}

faults=0
for dir in "$sdk"/*/; do
    folder=$(basename "$dir")
    rule=$(allowed "$folder")
    if [ -z "$rule" ]; then
        echo "sdk/$folder: a folder with no place among the layers (tests/layout/sdk_layers.sh)"
        faults=$((faults + 1))
        continue
    fi
    for file in "$dir"*; do
        case "$file" in *.h | *.cpp | *.inc) ;; *) continue ;; esac
        for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            from=$(owner "$(basename "$header")")
            [ -n "$from" ] || continue
            case " $rule " in
                *" $from "*) ;;
                *)
                    echo "sdk/$folder/$(basename "$file"): includes $header of sdk/$from, a layer above"
                    faults=$((faults + 1))
                    ;;
            esac
        done
    done
done
[ "$faults" -eq 0 ]
