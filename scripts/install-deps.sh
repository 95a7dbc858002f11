#!/usr/bin/env bash
# Installs every Debian package that building, testing and running zolvw needs.
# Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 jq curl libcurl4 git
  llvm-22-dev llvm-22-tools clang-22 lld-22 libclang-rt-22-dev libfuzzer-22-dev
  libgc-dev libboost-dev libboost-regex-dev libssl-dev unixodbc-dev zlib1g-dev libzstd-dev libedit-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev strace lld-22 hyperfine openssl python3-cryptography
  unicode-data zip unzip neovim nodejs
  unixodbc odbcinst libsqliteodbc odbc-postgresql python3-pyodbc postgresql sqlite3
  libx11-dev libxext-dev libxrandr-dev xvfb xauth x11-utils x11-apps xdotool xclip openbox zenity
  libfreetype-dev libfontconfig-dev libexpat1-dev libbrotli-dev fontconfig fonts-dejavu-core fonts-liberation2
  pngcheck qpdf poppler-utils python3-pil
  libpng-dev libturbojpeg0-dev imagemagick librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the pinned references of the language server's tests; some
# builds of nodejs carry it, Debian's comes as a package of its own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
