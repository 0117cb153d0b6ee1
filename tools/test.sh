#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: plain, sanitized and fuzzed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
# Many GL tests run at once: llvmpipe's own render threads would only oversubscribe the cores
# (and give LeakSanitizer's stop-the-world far more threads to walk).
export LP_NUM_THREADS=0

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the engine used by another project: installed, then as a subdirectory"
rm -rf build/consumer-prefix build/consumer-installed build/consumer-subdir
cmake --install build --prefix build/consumer-prefix > /dev/null
cmake -S tests/consumer -B build/consumer-installed -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/consumer-prefix"
cmake --build build/consumer-installed
build/consumer-installed/consumer
cmake -S tests/consumer -B build/consumer-subdir -G Ninja -DVORASTA_SOURCE="$PWD"
cmake --build build/consumer-subdir
build/consumer-subdir/consumer

echo "== the generators of the data files reproduce the committed ones"
cmake -S . -B build-tools -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORASTA_BUILD_TOOLS=ON \
  -DVORASTA_BUILD_TESTS=OFF -DVORASTA_BUILD_BENCH=OFF -DVORASTA_BUILD_APP=OFF > /dev/null
cmake --build build-tools --target make_font make_demo_resources make_lambert
rm -rf build-tools/out && mkdir -p build-tools/out
build-tools/resources/tools/make_font build-tools/out > /dev/null
build-tools/resources/tools/make_demo_resources build-tools/out > /dev/null
build-tools/resources/tools/make_lambert build-tools/out > /dev/null
for f in build-tools/out/*; do cmp "$f" "resources/$(basename "$f")"; done

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORASTA_SANITIZE=ON \
  -DVORASTA_BUILD_APP=OFF -DVORASTA_BUILD_BENCH=OFF
cmake --build build-asan
# On a loaded machine LeakSanitizer's stop-the-world at exit now and then crashes on the GL driver's
# threads ("Tracer caught signal 11", its own fatal error, after the test has passed): such a test runs again.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --repeat until-pass:3

echo "== ThreadSanitizer build of the script thread, its ring and its host, and of the camera capture"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORASTA_THREAD_SANITIZE=ON \
  -DVORASTA_BUILD_APP=OFF -DVORASTA_BUILD_BENCH=OFF
cmake --build build-tsan --target test_command_ring test_script_tree test_script_host test_live_video
for t in test_command_ring test_script_tree test_script_host test_live_video; do
  VORASTA_TEST_DATA="$PWD/tests/data" TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/$t --gtest_brief=1
done

if [ -n "$(ls tests/fuzz/fuzz_*.cpp 2>/dev/null)" ]; then
  echo "== fuzz targets (30 s each)"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORASTA_BUILD_FUZZ=ON \
    -DVORASTA_BUILD_APP=OFF -DVORASTA_BUILD_TESTS=OFF -DVORASTA_BUILD_BENCH=OFF
  cmake --build build-fuzz
  tools/run-fuzzers.sh build-fuzz 30
fi
