# Shared by ./run and ./check: installs the Debian packages the build needs when they
# are missing (as root), or says what to install.
# shellcheck shell=bash

varnox_require_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
            || { echo "apt-get could not install: ${missing[*]}" >&2; return 1; }
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

VARNOX_BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libxcb1-dev libftdi1-dev libusb-1.0-0-dev
                       googletest libgtest-dev libbenchmark-dev
                       libpulse-dev libliquid-dev libfftw3-dev libsndfile1-dev)
# The SoapySDR module.
VARNOX_BUILD_PACKAGES+=(libsoapysdr-dev)
# A compiler cache: ./check builds twice (normal and sanitized), and a second check on the
# same machine, from any clone, compiles only what changed.
VARNOX_BUILD_PACKAGES+=(ccache)
# A sans-serif font for the window; the end-to-end tests also need an X server and input,
# the package tests dpkg-shlibdeps, lintian and the desktop and AppStream validators.
VARNOX_RUN_PACKAGES=(fonts-dejavu-core fonts-liberation)
# hamlib's rigctl and rigctld, its Python binding and netcat's half-closing client talk
# to the remote-control server in its tests; a private session bus with the accessibility
# bus and pyatspi read the window as a screen reader does; Orca itself reads it too, with
# speech-dispatcher for its speech (what it says is taken from its debug log); the sound
# tests start a PulseAudio server of their own.
VARNOX_TEST_PACKAGES=(pulseaudio xvfb xauth xdotool x11-utils openbox wmctrl dpkg-dev lintian appstream
                      desktop-file-utils libhamlib-utils python3-hamlib netcat-openbsd
                      dbus-daemon at-spi2-core python3-pyatspi orca speech-dispatcher)
# The SoapySDR module as programs load it: SoapySDR's tools and Python binding, SoapyRemote's
# server and client with the avahi-daemon the server announces itself through (on a
# private bus), a sound server of the test's own with its player, and Gqrx as one SDR
# program that loads it.
VARNOX_TEST_PACKAGES+=(soapysdr-tools python3-soapysdr soapyremote-server soapysdr0.8-module-remote
                       avahi-daemon dbus-bin pulseaudio-utils gqrx-sdr)
# The memory file's tests make a German locale of their own with localedef, from the
# locales package's sources.
VARNOX_TEST_PACKAGES+=(locales)
# WSJT-X's jt9 decodes the simulated band's FT8 signals, and its ft8sim made their symbols
# (scripts/ft8-symbols.sh); WSJT-X itself runs against the rig server with its split on,
# and decodes the simulated band from the program's audio for other programs.
VARNOX_TEST_PACKAGES+=(wsjtx)
# clang with its libFuzzer and sanitizer runtimes fuzzes the WAV reader.
VARNOX_TEST_PACKAGES+=(clang libclang-rt-14-dev)
