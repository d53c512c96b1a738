#!/usr/bin/env bash
# Builds the Debian packages with debhelper (dpkg-buildpackage -us -uc -b) from a copy of the
# sources in build-deb/src, so the checkout gets no build files; the .deb files are left in
# build-deb/ (or OUTDIR).
#   scripts/package.sh [OUTDIR]
#   DEB_BUILD_OPTIONS   as dpkg-buildpackage takes it; "nocheck" leaves the suite out
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

out=$(realpath -m "${1:-build-deb}")
src=$out/src
rm -rf "$src"
mkdir -p "$src"
# The files of the checkout as they are now, whether committed or not; no build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard --deduplicate |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done | tar --null --no-recursion -T - -cf - | tar -xf - -C "$src"
else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

# Every core unless told otherwise.
DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-}
[[ " $DEB_BUILD_OPTIONS " == *" parallel="* ]] || DEB_BUILD_OPTIONS+=" parallel=$(nproc)"
export DEB_BUILD_OPTIONS
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(-Pnocheck)
(cd "$src" && dpkg-buildpackage -us -uc -b "${profiles[@]}")
rm -rf "$src"
ls "$out"/*.deb
