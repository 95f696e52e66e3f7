# Top-level commands; CMake does the building in build/.
BUILD      ?= build
JOBS       ?= 2
CMAKE_ARGS ?=
PREFIX     ?= /usr/local

.PHONY: all deps build run install test test-sanitize test-tsan bench bench-peers fuzz fuzz-build clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

run: build
	@scripts/run.sh $(BUILD)/tarnwick $(FILE)

# The program, its menu entry, icons and metainfo under $(PREFIX).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Every test counts on its first run: the timing tests measure from the moment
# their key or command went out and wait for what they look for.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitize: deps
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_ARGS="-DTARNWICK_SANITIZE=ON -DTARNWICK_BUILD_BENCH=OFF" test

# ThreadSanitizer over the threaded parts: the engine, playback on the driven
# output, the library service and its scanner. Only their programs are built.
TSAN_TESTS ?= engine_open_test engine_playback_test engine_thread_test engine_damaged_test engine_gapless_test \
  engine_sdl_output_test engine_events_test engine_driven_test playback_rules_test playback_switching_test \
  playback_crossfade_test playback_gapless_test library_scanner_test library_scanner_damaged_files_test \
  library_service_test library_pending_test library_db_test engine_pulse_output_test

test-tsan: deps
	@cmake -S . -B build-tsan -DTARNWICK_TSAN=ON -DTARNWICK_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j$(JOBS) --target fixtures $(TSAN_TESTS) -- --no-print-directory
	@cd build-tsan && ctest --output-on-failure -j$(JOBS) -R '^($(subst $(eval) ,|,$(strip $(TSAN_TESTS))))$$'

bench: build
	@scripts/run-bench.sh $(BUILD)

# The players `make bench` measures beside ours (cmus, MPD, mpv); without
# them their figures read "not installed". `make test` never needs them.
bench-peers:
	@scripts/install-deps.sh --bench-peers

fuzz: deps
	@scripts/run-fuzz.sh

# The fuzz targets built (with clang), not run: CI keeps them building.
fuzz-build: deps
	@scripts/run-fuzz.sh build

clean:
	rm -rf build build-asan build-tsan build-fuzz
