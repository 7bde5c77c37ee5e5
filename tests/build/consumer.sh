#!/bin/sh
# consumer.sh BUILD SOURCE WORK: installs the build into WORK/prefix, builds examples/albums
# against the installed CMake package and runs it headless, builds a small program against the
# pkg-config file and runs it, then builds one with the source tree as a subproject. Fails on
# the first step that does.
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

# As a subproject: add_subdirectory of the source tree; its tests and examples stay off and the
# layer targets are there under their Quorvex:: names.
mkdir -p "$work/sub"
cat >"$work/sub/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(superproject LANGUAGES CXX)
add_subdirectory("$source" quorvex)
if(TARGET test_engine OR TARGET albums OR TARGET contacts)
  message(FATAL_ERROR "the subproject built its tests or examples")
endif()
add_executable(app "$work/pc/main.cpp")
target_link_libraries(app PRIVATE Quorvex::base)
CMAKE
cmake -S "$work/sub" -B "$work/sub/build" -G Ninja -DQUORVEX_QT=OFF -DQUORVEX_BUILD_PROGRAMS=OFF \
      >"$work/sub-configure.log"
cmake --build "$work/sub/build" --target app >"$work/sub-build.log"
"$work/sub/build/app" >/dev/null
echo "subproject: ok"
