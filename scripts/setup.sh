#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the fuzz targets need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config lld
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libtinyxml-dev rapidjson-dev libcurl4-openssl-dev libssl-dev libminizip-dev
  libmbedtls-dev libcpp-httplib-dev libspdlog-dev libsqlite3-dev
  libresample1-dev libspeexdsp-dev libisal-dev
  libopus-dev libopencore-amrwb-dev libvo-amrwbenc-dev
  libx11-dev libyuv-dev libpixman-1-dev libjpeg62-turbo-dev
  libx264-dev libavcodec-dev libavutil-dev libopenh264-dev libswscale-dev libavformat-dev
  duktape-dev
  libvncserver-dev tigervnc-tools tigervnc-standalone-server
  libwebrtc-audio-processing-dev libsoundtouch-dev libsndfile1-dev libfftw3-dev
  libicu-dev libcairo2-dev libpango1.0-dev libpng-dev fonts-dejavu-core
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev xvfb xauth fonts-wqy-microhei
  iproute2 util-linux
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all ${#packages[@]} packages present"
