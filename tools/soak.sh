#!/bin/bash
# A long calibration session on an X server of its own (tools/with-xserver.sh, two screens): the
# application built in build/ runs in a fresh working folder while random keys (the fifteen
# parameter keys alone and with Shift, Tab, N, P, Shift+P, Up, Down) are typed into its control
# window every 20 to 300 ms. Resident memory is sampled every few seconds. At the end Q is typed
# and the time until the program ends is measured. Reports the start, peak and end resident
# memory, whether the program crashed (its status, the last lines of its log, and the working
# folder kept), and the time Q took. Exits 0 when the program lived to the end and Q ended it
# with status 0 within 2 s.
#   tools/soak.sh [--minutes N] [--seed S] [--build DIR] [--busy]
# --busy keeps every core busy with spinning processes during the session.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)

minutes=20
seed=$(( (RANDOM << 15 | RANDOM) % 1000000 + 1 ))
build=$top/build
busy=0
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) minutes=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --busy) busy=1; shift ;;
        *) echo "usage: $0 [--minutes N] [--seed S] [--build DIR] [--busy]" >&2; exit 2 ;;
    esac
done

# On a server of its own: run again under one.
if [ -z "${ZEL_TEST_X_SERVER:-}" ] || [ "${DISPLAY:-}" != "$ZEL_TEST_X_SERVER" ]; then
    exec "$here/with-xserver.sh" "$0" --minutes "$minutes" --seed "$seed" --build "$build" \
        $([ "$busy" = 1 ] && echo --busy)
fi

app=$build/runtime/domecalib
resources=$build/Resources
if [ ! -x "$app" ] || [ ! -d "$resources" ]; then
    echo "No application in $build: build the targets domecalib and zel_resources first." >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zel-soak.XXXXXX")
cp -r "$resources/calibrationimages" "$resources/templates" "$work/"
cp "$resources/templates/dome5m-mirror30cm.data" "$work/parameters.data"

spinners=()
stop_spinners() {
    for pid in "${spinners[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    spinners=()
}
apppid=
cleanup() {
    stop_spinners
    if [ -n "$apppid" ] && kill -0 "$apppid" 2>/dev/null; then
        kill -KILL "$apppid" 2>/dev/null
        wait "$apppid" 2>/dev/null
    fi
}
trap cleanup EXIT

rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null; }

if [ "$busy" = 1 ]; then
    for _ in $(seq "$(nproc)"); do
        ( while :; do :; done ) &
        spinners+=("$!")
    done
fi

(cd "$work" && exec "$app" >application.log 2>&1) &
apppid=$!

control=
for _ in $(seq 600); do
    control=$(xdotool search --onlyvisible --name '^Parameter control$' 2>/dev/null | head -n 1)
    [ -n "$control" ] && break
    kill -0 "$apppid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$control" ]; then
    echo "The control window never showed. Log in $work/application.log"
    exit 1
fi
xdotool windowfocus --sync "$control" 2>/dev/null
sleep 2

keys=(x f m b d y 1 2 w e z a v r t)
for k in x f m b d y 1 2 w e z a v r t; do keys+=("shift+$k"); done
keys+=(Tab n p shift+p Up Down)

RANDOM=$seed
echo "Soak of $minutes min, seed $seed, working folder $work$([ "$busy" = 1 ] && echo ', every core busy')"
start_rss=$(rss "$apppid")
peak_rss=$start_rss
typed=0
stalled=0
lost_focus=0
started=$(date +%s)
end=$(( started + minutes * 60 ))
next_sample=$started
crashed=0
while [ "$(date +%s)" -lt "$end" ]; do
    if ! kill -0 "$apppid" 2>/dev/null; then
        crashed=1
        break
    fi
    # A key that can't be typed within 5 s (an X server that stopped answering) is said, not
    # waited for.
    key=${keys[RANDOM % ${#keys[@]}]}
    if timeout 5 xdotool key "$key" 2>/dev/null; then
        typed=$(( typed + 1 ))
    else
        echo "xdotool couldn't type $key within 5 s (status $?)"
        stalled=$(( stalled + 1 ))
    fi
    # Keys go to the window with the focus: a control window that lost it is said and given it
    # again, so that the keys after it (and Q) still reach the program.
    focus=$(timeout 5 xdotool getwindowfocus 2>/dev/null)
    if [ -n "$focus" ] && [ "$focus" != "$control" ]; then
        echo "$(( $(date +%s) - started )) s: the control window lost the focus (to $focus) after $key"
        lost_focus=$(( lost_focus + 1 ))
        timeout 5 xdotool windowfocus --sync "$control" 2>/dev/null
    fi
    now=$(date +%s)
    if [ "$now" -ge "$next_sample" ]; then
        r=$(rss "$apppid")
        if [ -n "$r" ]; then
            [ "$r" -gt "$peak_rss" ] && peak_rss=$r
            printf '%6d s  %6d keys  %6d MiB\n' $(( now - started )) "$typed" "$r"
        fi
        next_sample=$(( now + 30 ))
    fi
    sleep "0.$(printf '%03d' $(( 20 + RANDOM % 281 )))"
done
end_rss=$(rss "$apppid")
kill -0 "$apppid" 2>/dev/null || crashed=1
stop_spinners

status=
quit_ms=
if [ "$crashed" = 0 ]; then
    timeout 5 xdotool windowfocus --sync "$control" 2>/dev/null
    t0=$(date +%s%N)
    timeout 5 xdotool key q
    for _ in $(seq 1000); do
        kill -0 "$apppid" 2>/dev/null || break
        sleep 0.01
    done
    if kill -0 "$apppid" 2>/dev/null; then
        quit_ms=never
    else
        quit_ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    fi
fi
if [ "$quit_ms" = never ]; then
    kill -KILL "$apppid" 2>/dev/null
fi
wait "$apppid" 2>/dev/null
status=$?
apppid=

echo "Keys typed: $typed in $(( $(date +%s) - started )) s$([ "$stalled" -gt 0 ] && echo ", $stalled not typed")"
[ "$lost_focus" -gt 0 ] && echo "The control window lost the focus $lost_focus times"
echo "Resident memory: start ${start_rss} MiB, peak ${peak_rss} MiB, end ${end_rss:-?} MiB"
ok=1
if [ "$crashed" = 1 ]; then
    echo "CRASH: the program ended on its own with status $status (signal $(( status > 128 ? status - 128 : 0 )))"
    tail -n 30 "$work/application.log"
    ok=0
else
    echo "Q: status $status after ${quit_ms} ms"
    if [ "$quit_ms" = never ] || [ "$status" != 0 ] || [ "$quit_ms" -ge 2000 ]; then
        ok=0
    fi
fi
if [ "$ok" = 1 ]; then
    rm -rf "$work"
    exit 0
fi
echo "The working folder is kept: $work"
exit 1
