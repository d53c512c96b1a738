#!/usr/bin/env bash
# Builds the Debian packages from the sources as scripts/package.sh does (debhelper,
# dpkg-buildpackage; the suite itself is left out, it runs here already), checks what each
# holds, unpacks them into one root, runs the programs, the C examples built with that root's
# pkg-config and the Python examples from it against a headless board, and fails on any
# lintian error or warning, a program hardening-check finds unhardened, or a path of the
# build inside any package.
# Usage: package_test.sh SOURCE_DIR VERSION RELEASE_DATE
set -euo pipefail

source_dir=$1
version=$2
release=$3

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

echo "== dependencias"
# What debian/control asks to build, scripts/deps.sh installs for scripts/package.sh: a fresh
# machine builds the packages.
wanted_by_control=$(python3 - "$source_dir/debian/control" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
field = re.search(r"^Build-Depends:(.*?)^\S", text, re.S | re.M).group(1)
for item in field.split(","):
    name = re.sub(r"[\s(<\[].*", "", item.strip(), flags=re.S).split(":")[0]
    if name:
        print("debhelper" if name == "debhelper-compat" else name)
PY
)
installed_by_script=$("$source_dir/scripts/deps.sh" package --list)
for name in $wanted_by_control; do
    check "scripts/deps.sh package no instala $name, que pide debian/control" grep -qx "$name" <<<"$installed_by_script"
done

echo "== scripts/package.sh"
DEB_BUILD_OPTIONS=nocheck "$source_dir/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 ||
    { tail -n 80 "$work/package.log" >&2; echo "FALLO: scripts/package.sh" >&2; exit 1; }
shopt -s nullglob
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
packages=(control-ppi libppi1 libppi-dev python3-ppi)
# The firmware's package comes with the firmware, built where gcc-avr is.
if [ -f "$source_dir/firmware/CMakeLists.txt" ]; then packages+=(control-ppi-firmware); fi
# Each package's .deb, found by its name: exactly one of each, and beside them only the
# debugging symbols of the two with programs or libraries.
declare -A package_deb
for package in "${packages[@]}" control-ppi-dbgsym libppi1-dbgsym; do
    found=("$work"/out/"${package}"_*.deb)
    [ ${#found[@]} -eq 1 ] || { ls -l "$work/out" >&2; echo "FALLO: se esperaba un ${package}_*.deb" >&2; exit 1; }
    package_deb[$package]=${found[0]}
    echo "${found[0]}"
done
all_debs=("$work"/out/*.deb)
[ ${#all_debs[@]} -eq $((${#packages[@]} + 2)) ] ||
    { ls -l "$work/out" >&2; echo "FALLO: se esperaban $((${#packages[@]} + 2)) .deb" >&2; exit 1; }
deb=${package_deb[control-ppi]}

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
# What a course uses beside the programs: the grader's sandbox, and what students' own
# programs are built and run with.
for recommended in bubblewrap gcc pkg-config libppi-dev python3-ppi; do
    check "Recommends lleva $recommended" bash -c "dpkg-deb -f '$deb' Recommends | tr -d ' ' | tr ',' '\n' | grep -qx $recommended"
done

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
    ./usr/bin/ppi-grade ./usr/share/man/man1/ppi-grade.1.gz ./usr/libexec/ppi-grade/ppi-grade-start \
    ./usr/share/doc/control-ppi/copyright ./usr/share/doc/control-ppi/changelog.Debian.gz \
    ./usr/share/control-ppi/control-ppi.gtkw \
    ./usr/share/doc/control-ppi/README.md.gz ./usr/share/doc/control-ppi/docs/wiring.svg \
    ./usr/share/control-ppi/benches/lcd-8bits.json ./usr/share/control-ppi/benches/banco-completo.json; do
    check "falta $path" grep -qxF "$path" "$work/paths"
done
# Nothing but our programs, data and docs: no test programs, no libraries, no headers (those
# are the other packages').
while read -r path; do
    case $path in
        ./ | ./usr/ | ./usr/bin/* | ./usr/libexec/ | ./usr/libexec/ppi-grade/ | ./usr/libexec/ppi-grade/ppi-grade-start | ./usr/share/ | ./usr/share/applications/* | \
            ./usr/share/icons/* | ./usr/share/man/ | ./usr/share/man/man1/* | ./usr/share/doc/ | \
            ./usr/share/doc/control-ppi/* | ./usr/share/lintian/ | ./usr/share/lintian/overrides/ | \
            ./usr/share/lintian/overrides/control-ppi | \
            ./usr/share/control-ppi/ | ./usr/share/control-ppi/control-ppi.gtkw | ./usr/share/control-ppi/benches/ | \
            ./usr/share/control-ppi/benches/*.json | ./usr/share/control-ppi/benches/*.txt) ;;
        *) fail "archivo fuera de lugar: $path" ;;
    esac
done <"$work/paths"
check "directorios con permisos distintos de 0755" \
    test -z "$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents")"

# The library's packages and the module's: their fields, and every path each holds.
# contents_of PACKAGE: the paths in its .deb, one per line, into $work/PACKAGE.paths.
contents_of() {
    dpkg-deb -c "${package_deb[$1]}" | tee "$work/$1.contents" | awk '{print $6}' >"$work/$1.paths"
    check "$1: directorios con permisos distintos de 0755" \
        test -z "$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/$1.contents")"
}
# only_paths PACKAGE PATTERN...: every path of the package matches one of the patterns.
only_paths() {
    local package=$1 path pattern matched; shift
    while read -r path; do
        matched=
        for pattern in "$@"; do
            # shellcheck disable=SC2053
            if [[ $path == $pattern ]]; then matched=1; break; fi
        done
        [ -n "$matched" ] || fail "$package: archivo fuera de lugar: $path"
    done <"$work/$package.paths"
}
has_paths() {
    local package=$1 path; shift
    for path in "$@"; do check "$package: falta $path" grep -qxF "$path" "$work/$package.paths"; done
}
pfield() { dpkg-deb -f "${package_deb[$1]}" "$2"; }
deb_version="$(field Version)"
for package in "${packages[@]}"; do
    check "$package: Version $deb_version" test "$(pfield "$package" Version)" = "$deb_version"
    # A package named as its source has no Source field.
    [ "$package" = control-ppi ] || check "$package: Source" test "$(pfield "$package" Source)" = control-ppi
    check "$package: Maintainer" test "$(pfield "$package" Maintainer)" = "$(field Maintainer)"
    # Each package says what it is in its own synopsis.
    synopsis=$(pfield "$package" Description | head -n1)
    check "$package: sinopsis vacía" test -n "$synopsis"
    for other in "${packages[@]}"; do
        [ "$other" = "$package" ] && continue
        check "$package: la misma sinopsis que $other" test "$synopsis" != "$(pfield "$other" Description | head -n1)"
    done
done
dirs_of() { # the directories above each path given, as dpkg-deb -c lists them
    local path
    for path in "$@"; do
        while [ "$path" != . ]; do path=$(dirname "$path"); echo "$path/"; done
    done | sort -u
}

contents_of libppi1
check "libppi1: Section" test "$(pfield libppi1 Section)" = libs
check "libppi1: Depends lleva libc6" grep -q libc6 <<<"$(pfield libppi1 Depends)"
check "libppi1: Depends sin Qt" bash -c "! grep -q qt <<<'$(pfield libppi1 Depends)'"
check "libppi1: Multi-Arch" test "$(pfield libppi1 Multi-Arch)" = same
lib_files=("./$libdir/libppi.so.1" ./usr/share/doc/libppi1/copyright
    ./usr/share/doc/libppi1/changelog.Debian.gz ./usr/share/lintian/overrides/libppi1)
has_paths libppi1 "${lib_files[@]}"
mapfile -t lib_dirs < <(dirs_of "${lib_files[@]}")
only_paths libppi1 "${lib_dirs[@]}" "${lib_files[@]}" "./$libdir/libppi.so.1.*"
dpkg-deb -e "${package_deb[libppi1]}" "$work/libppi1.control"
check "libppi1: disparador de ldconfig" grep -qx 'activate-noawait ldconfig' "$work/libppi1.control/triggers"
check "libppi1: shlibs" grep -qx "libppi 1 libppi1 (>= $version)" "$work/libppi1.control/shlibs"
check "libppi1: symbols" grep -q '^libppi.so.1 libppi1 ' "$work/libppi1.control/symbols"
check "libppi1: symbols sin Build-Depends-Package" \
    grep -qx '\* Build-Depends-Package: libppi-dev' "$work/libppi1.control/symbols"
for symbol in ppi_open ppi_close ppi_write ppi_read ppi_set_hold_us ppi_get_hold_us ppi_error \
    ppi_show ppi_set ppi_press ppi_load ppi_reset Inp32 Out32 IsInpOutDriverOpen; do
    check "libppi1: symbols sin $symbol" grep -q "^ $symbol@" "$work/libppi1.control/symbols"
done
check "libppi1: scripts de mantenedor" test ! -e "$work/libppi1.control/postinst"

contents_of libppi-dev
check "libppi-dev: Section" test "$(pfield libppi-dev Section)" = libdevel
check "libppi-dev: Depends" test "$(pfield libppi-dev Depends)" = "libppi1 (= $deb_version)"
check "libppi-dev: Multi-Arch" test "$(pfield libppi-dev Multi-Arch)" = same
examples=./usr/share/doc/libppi-dev/examples
dev_files=(./usr/include/ppi.h ./usr/include/ppi/ppi.h ./usr/include/ppi/inpout32.h ./usr/include/ppi/conio.h
    "./$libdir/libppi.so"
    "./$libdir/pkgconfig/ppi.pc" ./usr/share/man/man3/ppi.3.gz
    ./usr/share/doc/libppi-dev/copyright ./usr/share/doc/libppi-dev/changelog.Debian.gz
    ./usr/share/lintian/overrides/libppi-dev
    "$examples/Makefile" "$examples/README")
example_names=(hola_lcd contador motor interruptores teclado adc modo1_entrada)
for example in "${example_names[@]}"; do
    dev_files+=("$examples/c/$example.c" "$examples/python/$example.py")
done
has_paths libppi-dev "${dev_files[@]}"
mapfile -t dev_dirs < <(dirs_of "${dev_files[@]}")
only_paths libppi-dev "${dev_dirs[@]}" "${dev_files[@]}" ./usr/include/inpout32.h ./usr/include/ppi/*.h \
    "$examples/c/*.c" "$examples/python/*.py" ./usr/share/man/man3/*.3.gz

contents_of python3-ppi
check "python3-ppi: Architecture" test "$(pfield python3-ppi Architecture)" = all
check "python3-ppi: Section" test "$(pfield python3-ppi Section)" = python
# ctypes loads the library, which no tool sees: the dependency is by name and version.
check "python3-ppi: Depends lleva libppi1 (>= $deb_version)" grep -qF "libppi1 (>= $deb_version)" <<<"$(pfield python3-ppi Depends)"
check "python3-ppi: Depends lleva python3" grep -qw 'python3' <<<"$(pfield python3-ppi Depends)"
py_files=(./usr/lib/python3/dist-packages/ppi.py ./usr/share/doc/python3-ppi/copyright
    ./usr/share/doc/python3-ppi/changelog.Debian.gz ./usr/share/lintian/overrides/python3-ppi)
has_paths python3-ppi "${py_files[@]}"
mapfile -t py_dirs < <(dirs_of "${py_files[@]}")
only_paths python3-ppi "${py_dirs[@]}" "${py_files[@]}"

if [ -n "${package_deb[control-ppi-firmware]:-}" ]; then
    contents_of control-ppi-firmware
    check "control-ppi-firmware: Architecture" test "$(pfield control-ppi-firmware Architecture)" = all
    fw_files=(./usr/share/doc/control-ppi-firmware/copyright
        ./usr/share/doc/control-ppi-firmware/changelog.Debian.gz ./usr/share/lintian/overrides/control-ppi-firmware
        ./usr/lib/udev/rules.d/60-control-ppi-bridge.rules)
    has_paths control-ppi-firmware "${fw_files[@]}"
    check "control-ppi-firmware: sin .hex" grep -q '^./usr/share/control-ppi/firmware/.*\.hex$' "$work/control-ppi-firmware.paths"
    mapfile -t fw_dirs < <(dirs_of "${fw_files[@]}" ./usr/share/control-ppi/firmware/x)
    only_paths control-ppi-firmware "${fw_dirs[@]}" "${fw_files[@]}" "./usr/share/control-ppi/firmware/*.hex"
fi

echo "== unpacked copy"
root="$work/root"
for package in control-ppi libppi1 libppi-dev python3-ppi; do
    dpkg-deb -x "${package_deb[$package]}" "$root"
done
# control-ppi needs libppi1 exactly when its programs link the library.
linked=
for program in ppi-panel ppi-board ppi-write ppi-read; do
    if readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*\[libppi\.so'; then linked=1; fi
done
if [ -n "$linked" ]; then
    check "control-ppi enlaza libppi y no depende de libppi1" grep -q 'libppi1' <<<"$depends"
else
    check "control-ppi depende de libppi1 sin enlazarla" bash -c "! grep -q 'libppi1' <<<'$depends'"
fi
check "libppi.so.1 sin strip" bash -c "file -L '$root/$libdir/libppi.so.1' | grep -q ', stripped'"
check "libppi.so enlaza con libppi.so.1" test "$(readlink -f "$root/$libdir/libppi.so")" = "$(readlink -f "$root/$libdir/libppi.so.1")"
check "libppi.so.1 con su soname" bash -c "readelf -d '$root/$libdir/libppi.so.1' | grep -q 'SONAME.*\[libppi\.so\.1\]'"
check "libppi.so.1 sin Qt" bash -c "! readelf -d '$root/$libdir/libppi.so.1' | grep -q 'NEEDED.*Qt'"
check "página ppi(3)" bash -c "gzip -cd '$root/usr/share/man/man3/ppi.3.gz' | grep -q '^\.TH PPI 3'"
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
check "README en el paquete" bash -c "gzip -cd '$root/usr/share/doc/control-ppi/README.md.gz' | cmp -s - '$source_dir/README.md'"
got=$("$root/usr/bin/ppi-panel" --version)
check "ppi-panel --version: $got" test "$got" = "ppi-panel (Control PPI) $version"
for program in ppi-panel ppi-board ppi-write ppi-read; do
    check "$program sin strip" bash -c "file -L '$root/usr/bin/$program' | grep -q ', stripped'"
    check "$program con bibliotecas que faltan" bash -c "! ldd '$root/usr/bin/$program' | grep -q 'not found'"
done

# ppi-grade, often run as root, runs only the ppi-board of its own prefix: copied alone into
# another prefix, it finds none, neither where a build tree would put one nor on PATH.
alone=$work/alone
mkdir -p "$alone/usr/bin" "$alone/board/app" "$work/decoys"
cp "$root/usr/bin/ppi-grade" "$alone/usr/bin/"
for decoy in "$alone/board/app/ppi-board" "$alone/usr/board/app/ppi-board" "$work/decoys/ppi-board"; do
    mkdir -p "$(dirname "$decoy")"
    printf '#!/bin/sh\ntouch "%s.ran"\n' "$decoy" >"$decoy"
    chmod +x "$decoy"
done
grading=$source_dir/data/grading
status=0
PATH="$work/decoys:$PATH" "$alone/usr/bin/ppi-grade" --no-sandbox --bench "$source_dir/data/benches/semaforo.json" \
    --checks "$grading/semaforo-comprobaciones.txt" "$grading/entregas/bien.txt" \
    >"$work/grade.out" 2>"$work/grade.err" || status=$?
check "ppi-grade sin ppi-board en su prefijo terminó con $status: $(cat "$work/grade.err")" \
    grep -q "no se encontró ppi-board junto a ppi-grade" "$work/grade.err"
check "ppi-grade corrió un ppi-board de fuera de su prefijo" \
    bash -c "! ls '$alone'/board/app/*.ran '$alone'/usr/board/app/*.ran '$work'/decoys/*.ran 2>/dev/null | grep -q ."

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

# The C examples, built as a student builds them (the installed Makefile and pkg-config ppi)
# against the unpacked root, and the Python examples with the unpacked module: each loads
# its own bench and exits 0 only when the parts show what it wrote.
pc_env=(env PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig:$root/usr/share/pkgconfig"
        PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1)
check "benchdir de ppi.pc" test "$(env PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig" pkg-config --variable=benchdir ppi)" \
    = /usr/share/control-ppi/benches
mkdir "$work/examples"
# With the sysroot, pkg-config's benchdir is the root's benches, so the programs built here
# find their benches as an installed copy does, with no PPI_BENCH_DIR.
if "${pc_env[@]}" make -C "$work/examples" -f "$root/${examples#./}/Makefile" \
        CFLAGS="-O2 -Wall -Wextra -Werror" >"$work/make.log" 2>&1; then
    run_env=(env -u PPI_BENCH_DIR PPI_PORT="board:$sock" LD_LIBRARY_PATH="$root/$libdir")
    for example in "${example_names[@]}"; do
        check "ejemplo $example con libppi del paquete" bash -c \
            "LD_LIBRARY_PATH='$root/$libdir' ldd '$work/examples/$example' | grep -q '=> $root/$libdir/libppi.so.1'"
        check "ejemplo en C $example" "${run_env[@]}" "$work/examples/$example"
        check "ejemplo en Python $example" "${run_env[@]}" PYTHONPATH="$root/usr/lib/python3/dist-packages" \
            PPI_BENCH_DIR="$root/usr/share/control-ppi/benches" \
            PYTHONDONTWRITEBYTECODE=1 python3 "$root/${examples#./}/python/$example.py"
    done
    got=$(env LD_LIBRARY_PATH="$root/$libdir" PYTHONPATH="$root/usr/lib/python3/dist-packages" \
          PYTHONDONTWRITEBYTECODE=1 python3 -c 'import ppi; print(ppi.__file__)')
    check "el módulo ppi no es el del paquete: $got" test "$got" = "$root/usr/lib/python3/dist-packages/ppi.py"
else
    cat "$work/make.log" >&2
    fail "los ejemplos en C no compilan con pkg-config ppi"
fi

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
lintian --allow-root --tag-display-limit 0 "${all_debs[@]}" >"$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
check "lintian informa errores" test -z "$(grep '^E:' "$work/lintian" || true)"
check "lintian informa avisos" test -z "$(grep '^W:' "$work/lintian" || true)"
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
for program in "$root"/usr/bin/*; do
    check "hardening-check $(basename "$program")" hardening-check --nocfprotection "$program"
done
check "hardening-check libppi.so.1" hardening-check --nocfprotection "$root/$libdir/libppi.so.1"

echo "== rutas de la compilación"
# Nothing in any package, debugging symbols included, names the folder it was built in: the
# compiler maps it away (-ffile-prefix-map), and no program keeps it as a string, in UTF-8 or
# as Qt keeps its literals (UTF-16).
everything="$work/everything"
for one in "${all_debs[@]}"; do dpkg-deb -x "$one" "$everything"; done
built_in=$(python3 - "$everything" "$work/out/src" <<'PY'
import os, sys
root, folder = sys.argv[1], sys.argv[2]
needles = [folder.encode(), folder.encode("utf-16-le")]
for top, _, files in os.walk(root):
    for name in files:
        path = os.path.join(top, name)
        if not os.path.islink(path):
            with open(path, "rb") as file:
                data = file.read()
            if any(needle in data for needle in needles):
                print(os.path.relpath(path, root))
PY
)
check "la ruta de la compilación dentro de: $(echo $built_in)" test -z "$built_in"

if [ "$failures" -ne 0 ]; then
    echo "$failures comprobaciones fallaron" >&2
    exit 1
fi
echo "paquetes correctos"
