#!/bin/bash
# Runs a command against an X server of its own (tools/xserver.sh): a primary 1024x768 screen
# (DUMMY0) and a secondary 1920x1080 screen (DUMMY1) at (1024, 0), or the primary screen alone
# with --one-screen, or one 1600x1200 screen on a server without RandR with --no-randr; with
# --input-devices, two screens and the driven touch, gesture and pressure devices
# (tools/xserver.sh). Stops only the server it started.
#   tools/with-xserver.sh [--one-screen | --no-randr | --input-devices] COMMAND [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xserver.sh"

screens=2 devices=""
case "${1:-}" in
    --one-screen) screens=1; shift ;;
    --no-randr) screens=norandr; shift ;;
    --input-devices) devices=input; shift ;;
esac

trap zel_xserver_stop EXIT
zel_xserver_start "$screens" "" "$devices" || exit 1
# Tests that type keys or move windows run only against this server, never a desktop's.
export ZEL_TEST_X_SERVER="$DISPLAY"
"$@"
