# Thin driver over CMake + Ninja. Each configuration has its own build folder.
JOBS    ?= $(shell nproc)
WERROR  ?= OFF
CMAKE   := cmake -G Ninja -Wno-dev
CTEST   := ctest --output-on-failure -j $(JOBS)
# The optimised build in build/release that the package and the benchmarks share.
RELEASE := $(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_WERROR=$(WERROR)
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           LSAN_OPTIONS=report_objects=1

# The Debian packages of the goals asked for (tools/setup/deps.sh holds the table), checked
# once per make run, before any recipe starts and so before anything configures, however
# many jobs run: as root the missing ones are installed; otherwise make stops with the
# line that installs them (and so with KEL_NO_INSTALL=1). `make deps` runs the check alone.
DEPS := sh tools/setup/deps.sh
ifeq ($(filter deps,$(MAKECMDGOALS))$(findstring n,$(filter-out --%,$(firstword $(MAKEFLAGS)))),)
  ifneq ($(shell $(DEPS) --goals $(patsubst all,build,$(or $(MAKECMDGOALS),all)) >&2; echo $$?),0)
    $(error deps: stopped before building, see above)
  endif
endif

.PHONY: check-trig trig-constants
.PHONY: all build install dist test test-asan test-clang test-pooled test-pooled-asan bench-pooled studio studio-docs preview docs-images golden dump dump-golden bench bench-build bench-count bench-peers bench-studio fuzz fuzz-short test-m32 format clean deps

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

# The suite in the pooled build (-DKEL_POOLED_TRAILS=ON: trails and rings carved from
# slabs), and the same under AddressSanitizer + UndefinedBehaviorSanitizer.
test-pooled:
	$(CMAKE) -S . -B build/pooled -DCMAKE_BUILD_TYPE=Debug -DKEL_POOLED_TRAILS=ON -DKEL_BENCH=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/pooled -j $(JOBS)
	$(CTEST) --test-dir build/pooled

test-pooled-asan:
	$(CMAKE) -S . -B build/pooled-asan -DCMAKE_BUILD_TYPE=Debug -DKEL_POOLED_TRAILS=ON -DKEL_SANITIZE=ON -DKEL_BENCH=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/pooled-asan -j $(JOBS)
	$(SAN_ENV) $(CTEST) --test-dir build/pooled-asan

# The suite built with Clang.
test-clang:
	CC=clang CXX=clang++ $(CMAKE) -S . -B build/clang -DCMAKE_BUILD_TYPE=Debug -DKEL_WERROR=$(WERROR)
	cmake --build build/clang -j $(JOBS)
	$(CTEST) --test-dir build/clang

# The package: the optimised libraries, the headers, the docs and the examples under
# PREFIX (lib/, include/fly_spritetrail/, share/doc/fly_spritetrail/). PREFIX is asked
# for, not assumed, so nothing lands in a system folder by accident.
install:
	@if [ -z "$(PREFIX)" ]; then echo "install: say where: make install PREFIX=DIR"; exit 2; fi
	$(RELEASE)
	cmake --build build/release -j $(JOBS) --target fly_spritetrail
	cmake --install build/release --prefix "$(PREFIX)"

# The packages as archives with their checksum files, in build/dist/: make dist the
# Linux package (.tar.gz), make dist-windows the Windows one (.zip). Each archive is
# then unpacked elsewhere and checked (tests/package/dist_check.sh): the Linux
# sample host is built from it by the README's line and run.
DIST         := build/dist
DIST_VERSION  = $(shell sed -n 's/^project(fly_spritetrail VERSION \([0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
DIST_LINUX    = fly_spritetrail-$(DIST_VERSION)-linux-$(shell uname -m)
DIST_WINDOWS  = fly_spritetrail-$(DIST_VERSION)-windows-x86
.PHONY: dist dist-windows
dist:
	rm -rf $(DIST)/$(DIST_LINUX) $(DIST)/$(DIST_LINUX).tar.gz*
	$(MAKE) --no-print-directory install PREFIX=$(CURDIR)/$(DIST)/$(DIST_LINUX)
	tar -C $(DIST) --owner=0 --group=0 --sort=name -czf $(DIST)/$(DIST_LINUX).tar.gz $(DIST_LINUX)
	cd $(DIST) && sha256sum $(DIST_LINUX).tar.gz > $(DIST_LINUX).tar.gz.sha256
	rm -rf $(DIST)/$(DIST_LINUX)
	sh tests/package/dist_check.sh $(DIST)/$(DIST_LINUX).tar.gz linux
	@echo "dist: $(DIST)/$(DIST_LINUX).tar.gz and its .sha256"

# The main job: render the smoke example and its filmstrip into build/preview/.
preview: build
	@mkdir -p build/preview
	build/debug/bin/trailview examples/smoke.trail --no-progress -o build/preview/smoke.png
	build/debug/bin/trailview examples/smoke.trail --no-progress --frames 6 -o build/preview/smoke-filmstrip.png
	@echo "preview: build/preview/smoke.png build/preview/smoke-filmstrip.png"

# The studio, trailview's live editor in the browser, on the smoke example; Ctrl-C stops it.
STUDIO_PORT ?= 8765
studio: build
	build/debug/bin/trailview --studio examples/smoke.trail --port $(STUDIO_PORT)

# The screenshots in docs/studio.md, taken by the browser test in headless Chromium.
studio-docs: build
	/usr/bin/python3 tests/studio/browser_test.py --trailview build/debug/bin/trailview \
	  --example examples/fire.trail --shots docs/images

# The pictures in docs/trailview.md, rendered by trailview itself.
docs-images: build
	sh tools/trailview/docs_images.sh build/debug/bin/trailview

# Renders trailview's golden reference picture again, after a deliberate change to the renderer.
golden: build
	TRAILVIEW_REGENERATE_GOLDEN=1 $(CTEST) --test-dir build/debug -R Golden

# The differential dump: every draw, entity box, console line and service call of the
# seeded flights, into build/dump.txt for diffing against the dump of another tree.
dump: build
	build/debug/bin/differential_dump > build/dump.txt
	@echo "dump: build/dump.txt"

# Records the dump's per-flight hashes again, after a deliberate change of what the effect does.
dump-golden: build
	build/debug/bin/differential_dump --write tests/differential/golden/flights.txt
	build/debug/bin/differential_dump --without-leak-calls --write tests/differential/golden/flights-without-leak-calls.txt

# The sines against MPFR, optimised, on CHECK_THREADS threads: every float's sinf and
# the double sweep. HARD_CASES=FILE lists the floats the table of hard cases must hold.
CHECK_THREADS ?= $(JOBS)
check-trig:
	$(CMAKE) -S . -B build/check-trig -DCMAKE_BUILD_TYPE=Release -DKEL_BENCH=OFF -DKEL_TOOLS=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/check-trig -j $(JOBS) --target trig_check
	build/check-trig/bin/trig_check --threads $(CHECK_THREADS) $(if $(HARD_CASES),--hard-cases $(HARD_CASES))

# The sines' constants computed again (the header is checked in; the build never runs it).
trig-constants:
	/usr/bin/python3 tools/trig/generate.py

# Benchmarks: a Release build with the project's normal flags.
bench:
	$(RELEASE)
	cmake --build build/release -j $(JOBS)
	build/release/bin/kel_bench

# The same benchmarks over the pooled build, in build/release-pooled.
bench-pooled:
	$(CMAKE) -S . -B build/release-pooled -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_POOLED_TRAILS=ON -DKEL_WERROR=$(WERROR)
	cmake --build build/release-pooled -j $(JOBS) --target kel_bench
	build/release-pooled/bin/kel_bench

# Every benchmark built, the OGRE peer too when OGRE is there, nothing run (as CI does it).
bench-build:
	$(RELEASE) -DKEL_BENCH_PEERS=ON
	cmake --build build/release -j $(JOBS)

# The studio's change-to-picture delays (a slider moved, a number typed, the typing pause
# included; median and worst over STUDIO_CHANGES of each) and the frame rate it holds with
# ten fire trails, in the optimised build, measured in headless Chromium by the browser
# test's measurements (make test runs no timing).
STUDIO_CHANGES ?= 40
bench-studio:
	$(RELEASE)
	cmake --build build/release -j $(JOBS) --target trailview
	/usr/bin/python3 tests/studio/browser_test.py --trailview build/release/bin/trailview \
	  --example examples/fire.trail --only delay,typed-delay,frame-rate --changes $(STUDIO_CHANGES)

# Instructions per sprite of the two passes, by callgrind: 1,000 trails, 20 frames
# after the warm-up (COUNT_ARGS="10000 20 noise" for another world).
COUNT_ARGS ?= 1000 20
bench-count:
	$(RELEASE)
	cmake --build build/release -j $(JOBS) --target kel_frame_count
	sh bench/count_instructions.sh build/release/bin $(COUNT_ARGS)

# Our frame beside OGRE's RibbonTrail (Debian libogre-1.12-dev), interleaved in one run;
# optional: without the package it says so and succeeds.
bench-peers:
	$(RELEASE) -DKEL_BENCH_PEERS=ON
	@rm -f build/release/bin/kel_bench_peers
	cmake --build build/release -j $(JOBS)
	@if [ -x build/release/bin/kel_bench_peers ]; then build/release/bin/kel_bench_peers; \
	else echo "bench-peers: skipped: OGRE 1.12 is not installed (apt-get install libogre-1.12-dev)"; fi

# Fuzzing: clang's libFuzzer under ASan and UBSan, each target for FUZZ_SECONDS.
# New inputs that grow coverage stay in build/fuzz/corpus/; an input that fails is
# written to tests/fuzz/regressions/<target>/, which `make test` replays.
FUZZ_SECONDS ?= 120
FUZZ_TARGETS := shader_text value_text param_file save_round_trip trail_params texture studio_api command_line flight_camera
fuzz:
	CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_FUZZ=ON \
	  -DKEL_TESTS=OFF -DKEL_BENCH=OFF -DKEL_TOOLS=OFF -DKEL_WERROR=$(WERROR)
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t tests/fuzz/regressions/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  if ! build/fuzz/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=4096 \
	      -print_final_stats=1 -artifact_prefix=tests/fuzz/regressions/$$t/ \
	      build/fuzz/corpus/$$t tests/fuzz/corpus/$$t > build/fuzz/$$t.log 2>&1; then \
	    tail -n 40 build/fuzz/$$t.log; \
	    echo "fuzz: $$t failed; its input is in tests/fuzz/regressions/$$t/"; exit 1; \
	  fi; \
	  sed -n 's/^stat::number_of_executed_units: */fuzz: executions: /p; s/^stat::new_units_added: */fuzz: new inputs: /p' build/fuzz/$$t.log; \
	done

# The short form CI runs: about half a minute per target.
fuzz-short:
	$(MAKE) fuzz FUZZ_SECONDS=30

# The module and its unit tests with 4-byte pointers (-m32), when the compiler has
# multilib; trailview and the benchmarks are left out (tools/test_m32.sh says why).
test-m32:
	sh tools/test_m32.sh $(JOBS) $(WERROR)

# The packages of every target, or of TARGETS="test windows ...": installed as root,
# otherwise named with the line that installs them.
deps:
	@$(DEPS) $(or $(TARGETS),all)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

# The Windows build and its tests under Wine: make windows, make test-windows.
include windows/windows.mk
