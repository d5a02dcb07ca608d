# Sourced by the benches that run the program itself (from the repository's
# root, with BUILD set): fails when one of the given tools is missing, builds
# the program optimised unless VK_BENCH_NO_BUILD=1, and sets VK to it.
need_tools() {  # need_tools TOOL ...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 2; }
  done
}
build_program() {
  if [ "${VK_BENCH_NO_BUILD:-0}" != 1 ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" --target vaultkeep -j3 >/dev/null
  fi
  case $BUILD in /*) VK=$BUILD/vaultkeep ;; *) VK=$PWD/$BUILD/vaultkeep ;; esac
}
