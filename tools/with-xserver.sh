#!/bin/bash
# Runs a command against an X server of its own: Xorg with the dummy video driver on a free
# display number, a primary 1024x768 screen (DUMMY0) and a secondary 1920x1080 screen
# (DUMMY1) at (1024, 0). Stops only the server it started.
#   tools/with-xserver.sh COMMAND [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zel-xserver.XXXXXX)

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
if [ -z "$display" ]; then echo "with-xserver: no free display number" >&2; exit 1; fi

cat > "$work/xorg.conf" <<CONF
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
CONF

Xorg ":$display" -noreset -nolisten tcp -config "$work/xorg.conf" -logfile "$work/xorg.log" \
    > "$work/xorg.out" 2>&1 &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=":$display"
# Tests that type keys or move windows run only against this server, never a desktop's.
export ZEL_TEST_X_SERVER="$DISPLAY"
for _ in $(seq 100); do
    xrandr >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || { echo "with-xserver: Xorg failed:" >&2; tail -20 "$work/xorg.log" >&2; exit 1; }
    sleep 0.1
done
xrandr --newmode "1920x1080_60" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync 2>/dev/null
xrandr --addmode DUMMY1 1920x1080_60
xrandr --output DUMMY0 --mode 1024x768 --primary
xrandr --output DUMMY1 --mode 1920x1080_60 --right-of DUMMY0
# A polling query, so that the server's cached state (what GLFW reads) sees DUMMY1 connected.
xrandr >/dev/null 2>&1
"$@"
