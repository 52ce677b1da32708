#!/bin/bash
# Checks that the layers depend only downward. The order, bottom first: the floor (the heap,
# the log and the module macros), platform, framework, type, library, node, composition,
# runtime.
#   tools/check-layers.sh              the include lines of the source tree
#   tools/check-layers.sh BUILD_DIR    the same, and the symbols of the layer libraries built
#                                      there: none may need a symbol that only a higher
#                                      layer defines
# Prints every offence and exits with status 1 when there is one.
set -u
cd "$(dirname "$0")/.."
failed=0

# folders of a layer, then the include prefixes they must not use
check_includes() {
    local folders=$1 pattern=$2 found
    # shellcheck disable=SC2086
    found=$(grep -rnE "#include \"($pattern)" $folders 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$found"
        failed=1
    fi
}

higher_than_framework='type/|library/|node/|composition/|runtime/'
check_includes "floor" "platform/|framework/|$higher_than_framework"
check_includes "platform" "framework/|$higher_than_framework"
check_includes "framework platform" "$higher_than_framework"
check_includes "type" "library/|node/|composition/|runtime/"
check_includes "library" "node/|composition/|runtime/"
check_includes "node" "composition/|runtime/"
check_includes "composition" "runtime/"

if [ $# -ge 1 ]; then
    build=$1
    layers=(heaplog platform framework type library node composition)
    work=$(mktemp -d /tmp/zel-layers.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    for layer in "${layers[@]}"; do
        archive=$(find "$build" -name "libzel_$layer.a" -print -quit)
        if [ -z "$archive" ]; then
            echo "check-layers: libzel_$layer.a is not built in $build" >&2
            exit 1
        fi
        nm --defined-only -g "$archive" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u > "$work/$layer.defined"
        nm -u "$archive" 2>/dev/null | awk 'NF == 2 { print $2 }' | sort -u > "$work/$layer.needed"
    done
    for ((i = 0; i < ${#layers[@]}; ++i)); do
        low=${layers[$i]}
        # what the layer needs and does not define itself
        comm -23 "$work/$low.needed" "$work/$low.defined" > "$work/$low.outside"
        for ((j = i + 1; j < ${#layers[@]}; ++j)); do
            high=${layers[$j]}
            comm -12 "$work/$low.outside" "$work/$high.defined" | while read -r symbol; do
                echo "zel_$low needs $symbol of zel_$high"
            done | grep . && failed=1
        done
    done
fi

if [ $failed -ne 0 ]; then
    echo "check-layers: a layer depends on a layer above it" >&2
    exit 1
fi
echo "check-layers: the layers depend only downward"
