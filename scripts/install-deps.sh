#!/usr/bin/env bash
# Installs every Debian package arcade7 builds, tests or runs with; with the
# argument "fuzz" also what the fuzz preset needs (clang and its libFuzzer
# and sanitizer runtimes).
# A quick no-op when all of them are present; apt-get update runs only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libbullet-dev libbox2d-dev librecast-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libfmt-dev nlohmann-json3-dev libepoxy-dev libglm-dev libcurl4-openssl-dev libpugixml-dev libcpp-httplib-dev libstb-dev zlib1g-dev
  fonts-wqy-microhei xvfb xauth xdg-utils
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
