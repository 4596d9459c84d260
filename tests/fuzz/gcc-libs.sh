# Sourced by the run-*-fuzz.sh scripts: configures the GCC build folder
# $build when missing, builds the platform library, every stand-in library
# but the window system's, and the extra targets given, and sets gcc_libs to
# the link arguments of those libraries (one group, so their order does not
# matter).
build_gcc_libs() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  fi
  local os_libs=(kelvars_os_base kelvars_os_file kelvars_os_kernel kelvars_os_registry kelvars_os_net
    kelvars_os_shell kelvars_os_probes kelvars_os_sqlite)
  cmake --build "$build" --target kelvars_platform "${os_libs[@]}" "$@" -j"$jobs" >/dev/null
  gcc_libs=(-Wl,--start-group "$build/platform/libkelvars_platform.a")
  for lib in "${os_libs[@]}"; do gcc_libs+=("$build/os/${lib#kelvars_os_}/lib$lib.a"); done
  gcc_libs+=(-Wl,--end-group)
}
