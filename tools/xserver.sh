# The virtual X server of the test command and of the run command, sourced by both:
# Xorg with the dummy video driver on a free display number, a primary 1024x768 screen
# (DUMMY0) and, unless one screen is asked for, a secondary 1920x1080 screen (DUMMY1) at
# (1024, 0). Without RandR, the server offers its one 1600x1200 screen through the core
# protocol alone.
#   zel_xserver_start [SCREENS [PRIMARY [DEVICES]]]
#       SCREENS: 2 (the default), 1, or norandr; PRIMARY: the primary screen's mode, 1024x768
#       unless given (with RandR only); DEVICES: "input" for the driven input devices below;
#       exports DISPLAY
#   zel_xserver_stop              stops only the server that zel_xserver_start started
# The driven input devices are the server's test input driver's (inputtest), idle until a test
# drives them through their sockets: a touch screen ("touch", direct touches), a pointer with
# gestures ("gesture", pinches and swipes) and an absolute pointer with a pressure axis
# ("pen"). Their sockets are touch.sock, gesture.sock and pen.sock in the folder exported as
# ZEL_TEST_INPUT_DEVICES. The driver takes one connection per device in the server's life,
# so one test process drives them.
# zel_xserver_start returns 1 (after saying why on standard error) when no server came up;
# zel_xserver_stop always succeeds, so that it can end a script run with `set -e`.

zel_xserver_pid=""
zel_xserver_work=""

zel_xserver_start() {
    local screens=${1:-2} primary=${2:-1024x768} devices=${3:-} display="" n
    local modes="" virtual="4096 2160" extension=""
    zel_xserver_work=$(mktemp -d /tmp/zel-xserver.XXXXXX) || return 1
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
    done
    if [ -z "$display" ]; then echo "xserver: no free display number" >&2; return 1; fi

    if [ "$screens" = norandr ]; then
        modes='Modes "1600x1200"'
        virtual="1600 1200"
        extension="-extension RANDR"
    fi
    cat > "$zel_xserver_work/xorg.conf" <<CONF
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
        $modes
        Virtual $virtual
    EndSubSection
EndSection
CONF
    if [ "$devices" = input ]; then
        cat >> "$zel_xserver_work/xorg.conf" <<CONF
Section "InputDevice"
    Identifier "touch"
    Driver "inputtest"
    Option "DeviceType" "Touch"
    Option "SocketPath" "$zel_xserver_work/touch.sock"
EndSection
Section "InputDevice"
    Identifier "gesture"
    Driver "inputtest"
    Option "DeviceType" "PointerGesture"
    Option "SocketPath" "$zel_xserver_work/gesture.sock"
EndSection
Section "InputDevice"
    Identifier "pen"
    Driver "inputtest"
    Option "DeviceType" "PointerAbsolute"
    Option "PointerHasPressure" "on"
    Option "SocketPath" "$zel_xserver_work/pen.sock"
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen "screen"
    InputDevice "touch"
    InputDevice "gesture"
    InputDevice "pen"
EndSection
CONF
        export ZEL_TEST_INPUT_DEVICES="$zel_xserver_work"
    fi

    # In a session of its own, so that Ctrl+C in the terminal reaches the caller, which stops
    # the server when it is done with it, and not the server under the programs still using it.
    # shellcheck disable=SC2086  # $extension is empty or two words
    setsid Xorg ":$display" -noreset -nolisten tcp $extension -config "$zel_xserver_work/xorg.conf" \
        -logfile "$zel_xserver_work/xorg.log" > "$zel_xserver_work/xorg.out" 2>&1 &
    zel_xserver_pid=$!
    export DISPLAY=":$display"
    for _ in $(seq 100); do
        xset q >/dev/null 2>&1 && break
        if ! kill -0 "$zel_xserver_pid" 2>/dev/null; then
            echo "xserver: Xorg failed:" >&2
            tail -20 "$zel_xserver_work/xorg.log" >&2
            return 1
        fi
        sleep 0.1
    done
    if [ "$screens" = norandr ]; then
        return 0
    elif [ "$screens" = 1 ]; then
        xrandr --output DUMMY0 --mode "$primary" --primary --fb "$primary"
    else
        xrandr --newmode "1920x1080_60" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync 2>/dev/null
        xrandr --addmode DUMMY1 1920x1080_60
        xrandr --output DUMMY0 --mode "$primary" --primary
        xrandr --output DUMMY1 --mode 1920x1080_60 --right-of DUMMY0
    fi
    # A polling query, so that the server's cached state (what GLFW reads) sees the outputs.
    xrandr >/dev/null 2>&1
    return 0
}

zel_xserver_stop() {
    if [ -n "$zel_xserver_pid" ]; then
        kill "$zel_xserver_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$zel_xserver_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$zel_xserver_pid" 2>/dev/null || true
        wait "$zel_xserver_pid" 2>/dev/null || true
        zel_xserver_pid=""
    fi
    if [ -n "$zel_xserver_work" ]; then
        rm -rf "$zel_xserver_work"
        zel_xserver_work=""
    fi
    unset ZEL_TEST_INPUT_DEVICES
}
