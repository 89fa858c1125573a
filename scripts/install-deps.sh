#!/usr/bin/env bash
# Installs, with apt-get and only when missing, the Debian packages that Ambertrove needs to build,
# test and run; with --package also the tools that build and check its Debian package (`make package`).
# Safe to run again: when everything is present it installs nothing.
set -euo pipefail

with_packaging=false
for argument in "$@"; do
  case "$argument" in
    --package) with_packaging=true ;;
    *)
      echo "install-deps: unknown argument $argument (usage: install-deps.sh [--package])" >&2
      exit 2
      ;;
  esac
done

packages=(
  cmake ninja-build g++ make pkg-config
  rapidjson-dev libssl-dev libicu-dev uuid-dev libplist-dev libmount-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core fonts-noto-color-emoji
  desktop-file-utils
  xvfb xauth xdotool
  # xdg-open: opens a revealed item's folder when no file manager answers over D-Bus
  xdg-utils
  # The real-window test reads the window as a screen reader does: a private session bus, the
  # accessibility bus on it, and a small Python script over pyatspi.
  dbus-daemon at-spi2-core python3-pyatspi
  # dbus-launch, which a desktop has: a program started without a session bus would autolaunch one with it.
  # The tests give every program they start a bus of their own; with this installed, they show they do.
  dbus-x11
)
if $with_packaging; then
  # dpkg-shlibdeps (dpkg-dev) and file find the package's library dependencies; appstreamcli (appstream)
  # checks its software-centre record; the package's test reads its copyright with python3-debian, its
  # changelog with dpkg-parsechangelog (dpkg-dev) and its manual page with man (man-db).
  packages+=(dpkg-dev file appstream python3-debian man-db)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed."
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# Without progress bars, but a line for each list fetched and each package set up: a long install shows
# that it goes on.
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: done."
