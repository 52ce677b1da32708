#!/bin/sh
# Installs every Debian package the build, the application and the tests need.
# Safe to run again; needs root (or sudo) and network access to the Debian mirrors.
set -eu
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential g++ cmake pkg-config ninja-build mold git ca-certificates \
    clang libclang-rt-14-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libicu-dev libjson-c-dev libfreeimage-dev libcurl4-openssl-dev libxml2-dev \
    libmuparser-dev libhttp-parser-dev uuid-dev zlib1g-dev libzmq3-dev \
    libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm1 \
    libglfw3-dev libx11-dev libxrandr-dev libxcursor-dev libxi-dev libxkbcommon-dev xkb-data libx11-data \
    libxcb1-dev libxcb-shm0-dev libxext-dev \
    libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core libgtk-3-dev \
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libx264-dev \
    hwdata locales \
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils x11-utils xdotool imagemagick xauth

# Locales that the text matching and the number tests switch to.
if [ -f /etc/locale.gen ]; then
    need=""
    for loc in en_US de_DE; do
        locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$" || need="$need $loc"
    done
    if [ -n "$need" ]; then
        for loc in $need; do
            $SUDO sed -i "s/^# *${loc}.UTF-8 UTF-8/${loc}.UTF-8 UTF-8/" /etc/locale.gen
        done
        $SUDO locale-gen
    fi
fi
