#!/bin/sh
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -e
PACKAGES="cmake g++ make qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev libxcb1-dev fonts-ipafont-gothic
  qt6-translations-l10n clang libclang-rt-14-dev libbenchmark-dev xvfb xauth xdotool x11-apps imagemagick
  python3-pil python3-xlib qt6-image-formats-plugins desktop-file-utils appstream shared-mime-info
  libglib2.0-bin lintian libc-l10n zsh tumbler dbus dbus-daemon dbus-bin fcitx5 fcitx5-mozc fcitx5-frontend-qt6
  at-spi2-core python3-pyatspi libarchive-dev jlha-utils lhasa zip unzip ibus ibus-mozc orca openbox"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
