#!/usr/bin/env bash
# Builds the benchmarks in bench/ (Release) and runs each; every figure is
# printed beside its baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

out=build-bench
cmake -S . -B $out -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_GUI=OFF
benches=$(cmake --build $out --target help | sed -n 's/^\(bench-[a-z-]*\):.*/\1/p')
cmake --build $out -j2 --target $benches
for bench in $benches; do
  echo "== $bench"
  case $bench in
    # The record's adds are synced: time them on the disk that holds it.
    bench-record) $out/bin/bench-record $out/record-bench-data ;;
    *) $out/bin/$bench ;;
  esac
done

# The window's event loop during a job: needs the window, and a display.
gui=build-bench-gui
cmake -S . -B $gui -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build $gui -j2 --target bench-window
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :96 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:96
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X96 ] && break; sleep 0.1; done
fi
echo "== bench-window"
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" $gui/bin/bench-window 2>/dev/null
