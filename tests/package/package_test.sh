#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks what it holds, runs its programs
# from an unpacked copy, and fails on any lintian error.
# Usage: package_test.sh BUILD_DIR VERSION RELEASE_DATE BUILD_TYPE
# Exits 77, which CTest counts as skipped, for a build whose type carries no hardening.
set -euo pipefail

build=$1
version=$2
release=$3
build_type=$4

# A Debug build is made without the hardening flags (no optimisation, so no fortify: see the
# hardening block of the top-level CMakeLists.txt); its package would fail the hardening
# checks below for a reason that says nothing about the package we ship.
if [ "$build_type" = Debug ]; then
    echo "OMITIDA: una compilación Debug no lleva optimización ni _FORTIFY_SOURCE, así que" \
         "no se puede juzgar el endurecimiento del paquete; pruébelo desde una compilación" \
         "Release o RelWithDebInfo"
    exit 77
fi

work=$(mktemp -d)
chmod 700 "$work"
board_pid=
cleanup() {
    if [ -n "$board_pid" ]; then kill "$board_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FALLO: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; if ! "$@"; then fail "$what"; fi; }

echo "== cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FALLO: cpack" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/out/control-ppi_*.deb)
[ ${#debs[@]} -eq 1 ] || { ls -l "$work/out" >&2; echo "FALLO: se esperaba un solo .deb" >&2; exit 1; }
deb=${debs[0]}
echo "$deb"

echo "== dpkg-deb -I"
dpkg-deb -I "$deb" | tee "$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
check "Package" test "$(field Package)" = control-ppi
check "Version empieza por $version" test "${version}" = "$(field Version | cut -d- -f1)"
check "Section" test "$(field Section)" = electronics
check "Maintainer" test "$(field Maintainer)" = "Equipo de Control PPI <equipo@control-ppi.example.org>"
check "Homepage" test -n "$(field Homepage)"
depends=$(field Depends)
check "Depends lleva libc6" grep -q 'libc6' <<<"$depends"
check "Depends lleva Qt Widgets" grep -q 'libqt6widgets6' <<<"$depends"
check "Depends lleva Qt SVG" grep -q 'libqt6svg6' <<<"$depends"
check "Depends lleva las traducciones de Qt" grep -q 'qt6-translations-l10n' <<<"$depends"
check "Recommends lleva bubblewrap" bash -c "dpkg-deb -f '$deb' Recommends | grep -q bubblewrap"

echo "== dpkg-deb -c"
dpkg-deb -c "$deb" | tee "$work/contents"
awk '{print $6}' "$work/contents" >"$work/paths"
for path in \
    ./usr/bin/ppi-panel ./usr/bin/ppi-board ./usr/bin/ppi-write ./usr/bin/ppi-read \
    ./usr/share/applications/control-ppi.desktop ./usr/share/applications/ppi-board.desktop \
    ./usr/share/icons/hicolor/scalable/apps/control-ppi.svg \
    ./usr/share/icons/hicolor/scalable/apps/ppi-board.svg \
    ./usr/share/man/man1/ppi-panel.1.gz ./usr/share/man/man1/ppi-board.1.gz \
    ./usr/share/man/man1/ppi-write.1.gz ./usr/share/man/man1/ppi-read.1.gz \
    ./usr/bin/ppi-grade ./usr/share/man/man1/ppi-grade.1.gz \
    ./usr/share/doc/control-ppi/copyright ./usr/share/doc/control-ppi/changelog.Debian.gz \
    ./usr/share/control-ppi/control-ppi.gtkw \
    ./usr/share/doc/control-ppi/README.md ./usr/share/doc/control-ppi/docs/wiring.svg \
    ./usr/share/control-ppi/benches/lcd-8bits.json ./usr/share/control-ppi/benches/banco-completo.json; do
    check "falta $path" grep -qxF "$path" "$work/paths"
done
# Nothing but our programs, data and docs: no test programs, no libraries, no headers.
while read -r path; do
    case $path in
        ./ | ./usr/ | ./usr/bin/* | ./usr/share/ | ./usr/share/applications/* | \
            ./usr/share/icons/* | ./usr/share/man/* | ./usr/share/doc/* | \
            ./usr/share/control-ppi/ | ./usr/share/control-ppi/control-ppi.gtkw | ./usr/share/control-ppi/benches/ | \
            ./usr/share/control-ppi/benches/*.json | ./usr/share/control-ppi/benches/*.txt) ;;
        *) fail "archivo fuera de lugar: $path" ;;
    esac
done <"$work/paths"
check "directorios con permisos distintos de 0755" \
    test -z "$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents")"

echo "== unpacked copy"
root="$work/root"
dpkg-deb -x "$deb" "$root"
check "desktop-file-validate" desktop-file-validate \
    "$root/usr/share/applications/control-ppi.desktop" "$root/usr/share/applications/ppi-board.desktop"
for icon in control-ppi ppi-board; do
    check "icono $icon no es SVG" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
done
# The pages carry the release's date, as the changelog does.
check "changelog con la fecha $release" bash -c \
    "gzip -cd '$root/usr/share/doc/control-ppi/changelog.Debian.gz' | grep -q \"\$(LC_ALL=C date -u -d $release '+%d %b %Y')\""
for page in ppi-panel ppi-board ppi-write ppi-read; do
    check "página $page" bash -c "gzip -cd '$root/usr/share/man/man1/$page.1.gz' | grep -q '^\.TH'"
    check "página $page con la fecha $release" bash -c \
        "gzip -cd '$root/usr/share/man/man1/$page.1.gz' | grep -q '^\.TH [A-Z-]* 1 \"$release\"'"
done
check "README en el paquete" cmp -s "$root/usr/share/doc/control-ppi/README.md" "$(dirname "$0")/../../README.md"
got=$("$root/usr/bin/ppi-panel" --version)
check "ppi-panel --version: $got" test "$got" = "ppi-panel (Control PPI) $version"
for program in ppi-panel ppi-board ppi-write ppi-read; do
    check "$program sin strip" bash -c "file -L '$root/usr/bin/$program' | grep -q ', stripped'"
    check "$program con bibliotecas que faltan" bash -c "! ldd '$root/usr/bin/$program' | grep -q 'not found'"
done

got=$("$root/usr/bin/ppi-write" --version)
check "ppi-write --version: $got" test "$got" = "ppi-write (Control PPI) $version"
got=$("$root/usr/bin/ppi-read" --version)
check "ppi-read --version: $got" test "$got" = "ppi-read (Control PPI) $version"

# A headless board from the package, driven by ppi-write from the package.
sock="$work/run/board.sock"
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" "$root/usr/bin/ppi-board" --headless --socket "$sock" \
    >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
check "la placa no creó su socket" test -S "$sock"
check "ppi-write contra la placa" env PPI_PORT="board:$sock" "$root/usr/bin/ppi-write" CONTROL 0x80
check "ppi-write PORTB contra la placa" env PPI_PORT="board:$sock" "$root/usr/bin/ppi-write" portb 85
got=$(env PPI_PORT="board:$sock" "$root/usr/bin/ppi-read" PORTB)
check "ppi-read PORTB contra la placa: $got" test "$got" = 85
kill -TERM "$board_pid"
status=0
wait "$board_pid" || status=$?
board_pid=
check "la placa terminó con $status tras SIGTERM" test "$status" -eq 0
check "la placa dejó su socket" test ! -e "$sock"

# The window starts from the unpacked copy and keeps running until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" timeout 3 "$root/usr/bin/ppi-panel" \
    >"$work/panel.out" 2>"$work/panel.err" || status=$?
check "ppi-panel terminó antes de tiempo ($status): $(cat "$work/panel.err")" test "$status" -eq 124

echo "== lintian"
lintian_status=0
lintian --allow-root --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
check "lintian informa errores" test -z "$(grep '^E:' "$work/lintian" || true)"
if [ "$lintian_status" -ne 0 ] && [ -z "$(grep -E '^[EW]:' "$work/lintian" || true)" ]; then
    fail "lintian no pudo analizar el paquete ($lintian_status)"
fi

echo "== hardening"
# The distribution's hardening as lintian sees it: none of its hardening tags.
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie; do
    check "lintian: $tag" bash -c "! grep -q ' $tag ' '$work/lintian'"
done
# And as devscripts' hardening-check sees each program: PIE, stack protector, fortified
# calls, RELRO and immediate binding (Debian 12's flags bring no control-flow protection).
if command -v hardening-check >/dev/null; then
    for program in ppi-panel ppi-board ppi-write ppi-read; do
        check "hardening-check $program" hardening-check --nocfprotection "$root/usr/bin/$program"
    done
else
    echo "hardening-check no está instalado (devscripts); solo se mira lintian"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures comprobaciones fallaron" >&2
    exit 1
fi
echo "paquete correcto"
