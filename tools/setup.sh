#!/usr/bin/env bash
# Installs every Debian package that building, running and testing vorn needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  libluajit-5.1-dev libtolua++5.1-dev lua-lpeg-dev
  libcurl4-openssl-dev zlib1g-dev libminizip-dev rapidjson-dev libtinyxml2-dev
  libsqlite3-dev libpng-dev libjpeg-dev libfreetype-dev fonts-dejavu-core fonts-droid-fallback libpixman-1-dev
  openjdk-17-jdk-headless
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nginx-light python3 clang libssl-dev libboost-dev libboost-graph-dev curl unzip openssl
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
