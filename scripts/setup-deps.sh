#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Only missing packages are installed; nothing is fetched from anywhere else.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libssl-dev openssl libcurl4-openssl-dev curl zlib1g-dev
  libstb-dev p7zip-full
  python3 aria2 clang-format
  libpixman-1-dev libcairo2-dev libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libx11-dev libxext-dev xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup-deps: all packages present"
fi
