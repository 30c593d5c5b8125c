#!/usr/bin/env bash
# Builds the program in Release mode and installs it under PREFIX (default
# ~/.local): bin/tervala, bin/tervala-cli, the menu entry and its icon, the
# AppStream description and the man page of tervala-cli.
# Usage: bash scripts/install.sh [PREFIX]
set -euo pipefail
prefix=${1:-$HOME/.local}
prefix=$(realpath -m -- "$prefix")
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-release -j2
cmake --install build-release --prefix "$prefix"

# Desktops that keep caches of menu entries and icons see the new ones at once.
if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$prefix/share/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null && [ -e "$prefix/share/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" || true
fi

echo "Installed under $prefix: the window is $prefix/bin/tervala, the console command $prefix/bin/tervala-cli."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: $prefix/bin is not on PATH; the menu entry works anyway, for the commands add it to PATH." ;;
esac
