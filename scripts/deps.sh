#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs and that are missing.
# Usage: scripts/deps.sh build|run|package|test [--list]   (--list: only name them)
set -euo pipefail

build=(cmake g++ make pkg-config dpkg-dev file qt6-base-dev qt6-svg-dev libgl-dev nlohmann-json3-dev)
run=(fonts-comic-neue fonts-dejavu-core qt6-translations-l10n)
# Building the Debian packages (scripts/package.sh), with what debian/control asks for: its
# suite's needs too, unless DEB_BUILD_OPTIONS says nocheck.
package=(debhelper dh-python python3 devscripts lintian gcc-avr avr-libc
         libgtest-dev libgmock-dev libxcb1-dev qt6-translations-l10n fonts-comic-neue fonts-dejavu-core locales)
test=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
      desktop-file-utils lintian devscripts xauth xvfb
      libxcb1-dev python3 gtkwave sigrok-cli gcc binutils locales bubblewrap openbox clang-format
      gcc-avr avr-libc binutils-avr simavr libsimavr-dev xdotool)

case "${1:-run}" in
    build) wanted=("${build[@]}") ;;
    run) wanted=("${build[@]}" "${run[@]}") ;;
    package) wanted=("${build[@]}" "${package[@]}") ;;
    test) wanted=("${build[@]}" "${run[@]}" "${package[@]}" "${test[@]}") ;;
    *) echo "usage: $0 build|run|package|test" >&2; exit 2 ;;
esac

if [ "${2:-}" = --list ]; then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Instalando: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
