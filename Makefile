# Thin driver over CMake + Ninja. Each configuration has its own build folder.
JOBS    ?= $(shell nproc)
WERROR  ?= OFF
CMAKE   := cmake -G Ninja -Wno-dev
CTEST   := ctest --output-on-failure -j $(JOBS)
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           LSAN_OPTIONS=report_objects=1

.PHONY: all build test test-asan test-clang preview docs-images golden bench fuzz fuzz-short test-m32 format clean

all: build

build/debug/build.ninja:
	$(CMAKE) -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DKEL_WERROR=$(WERROR)

build: build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)

# Build and run every test.
test: build
	$(CTEST) --test-dir build/debug

# The same suite under AddressSanitizer + UndefinedBehaviorSanitizer, leaks reported.
test-asan:
	$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BENCH=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/asan -j $(JOBS)
	$(SAN_ENV) $(CTEST) --test-dir build/asan

# The suite built with Clang.
test-clang:
	CC=clang CXX=clang++ $(CMAKE) -S . -B build/clang -DCMAKE_BUILD_TYPE=Debug -DKEL_WERROR=$(WERROR)
	cmake --build build/clang -j $(JOBS)
	$(CTEST) --test-dir build/clang

# The main job: render the smoke example and its filmstrip into build/preview/.
preview: build
	@mkdir -p build/preview
	build/debug/bin/trailview examples/smoke.trail --no-progress -o build/preview/smoke.png
	build/debug/bin/trailview examples/smoke.trail --no-progress --frames 6 -o build/preview/smoke-filmstrip.png
	@echo "preview: build/preview/smoke.png build/preview/smoke-filmstrip.png"

# The pictures in docs/trailview.md, rendered by trailview itself.
docs-images: build
	sh tools/trailview/docs_images.sh build/debug/bin/trailview

# Renders trailview's golden reference picture again, after a deliberate change to the renderer.
golden: build
	TRAILVIEW_REGENERATE_GOLDEN=1 $(CTEST) --test-dir build/debug -R Golden

# Benchmarks: a Release build with the project's normal flags.
bench:
	$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/release -j $(JOBS)
	@if [ -x build/release/bin/kel_bench ]; then build/release/bin/kel_bench; else echo "bench: no benchmarks yet"; fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
