#!/bin/sh
# consumer.sh BUILD SOURCE WORK: installs the build into WORK/prefix, builds examples/albums
# against the installed CMake package and runs it headless, then builds a small program
# against the pkg-config file and runs it. Fails on the first step that does.
set -eu
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
test -f "$prefix/include/quorvex/Quorvex.h"
test -f "$prefix/include/quorvex/Version.h"
test ! -e "$prefix/include/host" && test ! -e "$prefix/include/engine"
test -x "$prefix/bin/qvrun" && test -f "$prefix/bin/QVKM.HLP"

cmake -S "$source/examples/albums" -B "$work/albums" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/albums-configure.log"
cmake --build "$work/albums" >"$work/albums-build.log"
(cd "$work/albums" && ctest --output-on-failure)

# pkg-config: the Qt-free libraries, a program that opens a form document headless.
mkdir -p "$work/pc"
cat >"$work/pc/main.cpp" <<'CPP'
#include <quorvex/Version.h>
#include <quorvex/base/Variant.h>
#include <iostream>
int main()
{
    qvkm::Variant v(std::string("42"));
    std::cout << qvkm::kVersion << " " << v.toInt32() + 1 << "\n";
    return 0;
}
CPP
PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch 2>/dev/null)/pkgconfig" \
    pkg-config --cflags --libs --static quorvex-core >"$work/pc/flags"
c++ "$work/pc/main.cpp" -o "$work/pc/app" $(cat "$work/pc/flags")
out=$("$work/pc/app")
echo "pkg-config program: $out"
[ "$out" = "$(sed -n 's/^#define QUORVEX_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/quorvex/Version.h") 43" ]
echo "installed package: ok"
