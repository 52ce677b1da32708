#!/bin/bash
# Runs each argument as a shell command, at most ZEL_JOBS of them at a time (the number of cores
# by default). A command's output is held until it ends, then printed whole under its command
# line, so that runs side by side do not mix their lines. Fails, once all have ended, if any
# of them failed.
#   tools/in-parallel.sh COMMAND...
set -u
jobs=${ZEL_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

declare -A numberOf
commands=("$@")
running=0 status=0

# Waits for the next command to end and prints what it wrote.
reap() {
    local pid rc
    wait -n -p pid
    rc=$?
    local n=${numberOf[$pid]}
    echo "-- ${commands[$n]}"
    cat "$logs/$n"
    if [ "$rc" != 0 ]; then
        echo "-- failed with status $rc: ${commands[$n]}"
        status=1
    fi
    running=$((running - 1))
}

for n in "${!commands[@]}"; do
    [ "$running" -lt "$jobs" ] || reap
    bash -c "${commands[$n]}" > "$logs/$n" 2>&1 < /dev/null &
    numberOf[$!]=$n
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    reap
done
exit "$status"
