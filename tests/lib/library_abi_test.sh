#!/usr/bin/env bash
# libppi as the packages ship it: the SONAME, the exported symbols against the symbols file
# (and dpkg-gensymbols finding no change), and a plain install into a scratch prefix, as a
# student without root makes one, where a C program built with pkg-config's flags against
# the installed headers runs against the installed library, and Python finds the module.
# Usage: library_abi_test.sh BUILD_DIR LIBRARY SYMBOLS_FILE PROBE_SOURCE C_COMPILER VERSION
set -euo pipefail

build=$1
library=$(realpath "$2")
symbols=$(realpath "$3")
probe=$(realpath "$4")
cc=$5
version=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FALLO: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; if ! "$@"; then fail "$what"; fi; }

echo "== SONAME"
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
check "SONAME es '$soname', no libppi.so.1" test "$soname" = libppi.so.1
check "el fichero no es libppi.so.$version" test "$(basename "$library")" = "libppi.so.$version"

echo "== símbolos exportados"
nm -D --defined-only "$library" | awk '{print $3}' | sort >"$work/exported"
sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$symbols" | sort >"$work/listed"
check "los símbolos exportados no son los del fichero de símbolos: $(diff "$work/listed" "$work/exported" | tr '\n' ' ')" \
    cmp -s "$work/listed" "$work/exported"
check "un símbolo del fichero no lleva la versión $version" \
    test -z "$(grep '@Base' "$symbols" | grep -v "@Base $version\$")"
(cd "$work" && dpkg-gensymbols -plibppi1 -v"$version" -e"$library" -I"$symbols" -O"$work/generated.symbols" -c4) \
    >"$work/gensymbols.log" 2>&1 || fail "dpkg-gensymbols ve cambios: $(cat "$work/gensymbols.log")"

echo "== cmake --install"
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
(cd "$prefix" && find . -mindepth 1 ! -type d | sort) >"$work/installed"
cat "$work/installed"
pcfile=$(grep '/pkgconfig/ppi.pc$' "$work/installed" || true)
libdir=$(dirname "${pcfile#./}")
libdir=${libdir%/pkgconfig}
arch=$("$cc" -print-multiarch 2>/dev/null || true)
if [ -n "$arch" ]; then
    check "la biblioteca no está en lib/$arch (está en '$libdir')" test "$libdir" = "lib/$arch"
fi
for file in "$libdir/libppi.so.$version" "$libdir/libppi.so.1" "$libdir/libppi.so" include/ppi.h \
    include/ppi/ppi.h include/ppi/inpout32.h include/ppi/conio.h "$libdir/pkgconfig/ppi.pc" share/man/man3/ppi.3.gz; do
    check "falta $file" grep -qxF "./$file" "$work/installed"
done
check "libppi.so no apunta a libppi.so.1" test "$(readlink "$prefix/$libdir/libppi.so")" = libppi.so.1
check "ppi.3.gz no es la página ppi(3)" bash -c "gzip -cd '$prefix/share/man/man3/ppi.3.gz' | grep -q '^\.TH PPI 3 '"
# The module where the interpreter of this prefix looks for it: the version's site-packages,
# as under ~/.local.
python_dir=lib/$(python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/site-packages
check "falta el módulo en $python_dir" grep -qxF "./$python_dir/ppi.py" "$work/installed"

echo "== ppi.pc"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_SYSTEM_INCLUDE_PATH= PKG_CONFIG_SYSTEM_LIBRARY_PATH=
cflags=$(pkg-config --cflags ppi | xargs)  # pkg-config ends with a space
libs=$(pkg-config --libs ppi | xargs)
echo "$cflags | $libs"
check "Cflags: $cflags" test "$cflags" = "-I$prefix/include -I$prefix/include/ppi"
check "Libs: $libs" test "$libs" = "-L$prefix/$libdir -lppi"
check "benchdir: $(pkg-config --variable=benchdir ppi)" \
    test "$(pkg-config --variable=benchdir ppi)" = "$prefix/share/control-ppi/benches"
check "Version" test "$(pkg-config --modversion ppi)" = "$version"

echo "== un programa contra lo instalado"
for standard in c89 c99 c11 c17 c2x; do
    # shellcheck disable=SC2086
    "$cc" -std=$standard -Wall -Wextra -Wpedantic -Werror $cflags "$probe" $libs -o "$work/probe" ||
        fail "el programa no compila con las cabeceras instaladas en $standard"
done
if [ -x "$work/probe" ]; then
    check "el programa no pide libppi.so.1" bash -c "readelf -d '$work/probe' | grep -q 'Shared library: \[libppi.so.1\]'"
    out=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/probe" 2>"$work/probe.err") || fail "el programa terminó con $?"
    check "el programa escribió '$out', no la espera por omisión" test "$out" = 50000
fi
# Loaded with the installed library, as the README tells a student to run it.
got=$(env PYTHONPATH="$prefix/$python_dir" PYTHONDONTWRITEBYTECODE=1 LD_LIBRARY_PATH="$prefix/$libdir" \
      python3 -c 'import ppi; print(ppi.__file__)' 2>&1) || fail "el módulo instalado no se importa: $got"
check "el módulo importado es '$got'" test "$got" = "$prefix/$python_dir/ppi.py"

[ "$failures" -eq 0 ] || { echo "$failures fallos" >&2; exit 1; }
echo "bien"
