#!/usr/bin/env bash
# Checks that the checkout works as a sub-project: a tiny outer project adds
# it with add_subdirectory, links one of its libraries and runs.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvars-outer-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES C CXX ASM)
set(CMAKE_CXX_STANDARD 20)
set(KELVARS_TESTS OFF CACHE BOOL "" FORCE)
add_subdirectory("$checkout" kelvars)
add_executable(outer main.cpp)
target_link_libraries(outer PRIVATE kelvars_os_base)
CMAKE
cat > "$work/main.cpp" <<'CPP'
#include "os/base/text.h"
int main() { return os::WideToUtf8(L"ok") == "ok" ? 0 : 1; }
CPP

cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; echo "subproject: configure failed" >&2; exit 1; }
cmake --build "$work/build" --target outer -j "${JOBS:-2}" > "$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; echo "subproject: build failed" >&2; exit 1; }
"$work/build/outer"
echo "subproject: ok"
