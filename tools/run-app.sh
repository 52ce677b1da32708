#!/bin/bash
# Installs what is needed, builds the application and starts it.
#   tools/run-app.sh [DOMECALIB-OPTIONS...]
# The application runs in a working folder, $DOMECALIB_WORKDIR or else ~/domecalib, which holds
# the shipped test patterns ("calibrationimages") and presets ("templates"), and the saved
# calibration ("parameters.data", seeded with a preset the first time) and warped images.
# Files already there are kept: a pattern or preset of the same name is not replaced.
# With DISPLAY set the application opens its windows there. Without it, it runs on a virtual
# X server of two screens (a primary of 1280x1024, which holds the whole 800x800 control
# window, and a secondary of 1920x1080 at its right, where the projector window goes full
# screen), a screenshot of the whole screen is saved once both windows are placed (its path
# is printed), and it keeps running until Ctrl+C.
# Only the application and what ships beside it are built; tools/run-tests.sh builds the rest.
set -eu
cd "$(dirname "$0")/.."
top=$PWD
export DEBIAN_FRONTEND=noninteractive
./tools/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target domecalib zel_resources

app=$top/build/runtime/domecalib
resources=$top/build/Resources
work=${DOMECALIB_WORKDIR:-$HOME/domecalib}
mkdir -p "$work/calibrationimages" "$work/templates"
cp -n "$resources"/calibrationimages/* "$work/calibrationimages/"
cp -n "$resources"/templates/* "$work/templates/"
[ -e "$work/parameters.data" ] || cp "$resources/parameters.data" "$work/parameters.data"
cd "$work"
echo "Working folder: $work"

if [ -n "${DISPLAY:-}" ]; then
    exec "$app" "$@"
fi

. "$top/tools/xserver.sh"
trap zel_xserver_stop EXIT
zel_xserver_start 2 1280x1024 || exit 1
echo "No DISPLAY: running on a virtual X server ($DISPLAY) of two screens; Ctrl+C ends it."

"$app" "$@" &
app_pid=$!
stop_app() { kill -TERM "$app_pid" 2>/dev/null || true; }
trap stop_app INT TERM

# The screenshot once the control window has its size (the projector window is placed first),
# and a moment for both to draw; after 30 s whatever the screen shows.
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    xwininfo -name "Parameter control" 2>/dev/null | grep -q "Width: 800" && break
    sleep 0.2
done
sleep 2
if kill -0 "$app_pid" 2>/dev/null; then
    shot=$work/screenshot.png
    if import -window root "$shot"; then
        echo "Screenshot of the whole screen: $shot"
    else
        echo "Couldn't take a screenshot." >&2
    fi
fi

status=0
while kill -0 "$app_pid" 2>/dev/null; do
    wait "$app_pid" && status=0 || status=$?
done
exit "$status"
