# Quick start: `make run` and `make test`.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test fuzz clean bench kit

# Everything: the program, its tests, the benchmarks and the developer tools.
all: build
	cmake --build $(BUILD) -j $(JOBS) --target phonara_extras

setup:
	@scripts/setup

$(BUILD)/build.ninja: | setup
	@mkdir -p $(BUILD) && scripts/source-list > $(BUILD)/source-list.new
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@mv $(BUILD)/source-list.new $(BUILD)/source-list

# The CMake files glob their sources once, when CMake runs (ninja does not glob again): CMake runs
# again only when scripts/source-list finds a file that came or went since the last configuration.
configure: setup $(BUILD)/build.ninja
	@scripts/source-list > $(BUILD)/source-list.new; \
	if cmp -s $(BUILD)/source-list.new $(BUILD)/source-list; then rm -f $(BUILD)/source-list.new; \
	else echo "Source files came or went: configuring again"; \
	  cmake -S . -B $(BUILD) && mv $(BUILD)/source-list.new $(BUILD)/source-list; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Phonara is a desktop program: without a display it says so instead of failing inside Qt.
run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2; \
	  echo "Phonara is a desktop program: run 'make run' in a desktop session," >&2; \
	  echo "or start it on a virtual display with:  xvfb-run -a $(BUILD)/phonara" >&2; \
	  exit 1; \
	fi
	$(BUILD)/phonara

# The program and the tests (the fuzz targets replay their inputs as tests); no benchmark is built.
test: build
	@scripts/check-layers
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --no-tests=error --timeout 600

# The installation kit of Phonara (SETUP.INI with its script, the program, the LED module, the
# uninstaller and the setup program) in $(BUILD)/kit.
kit: configure
	cmake --build $(BUILD) -j $(JOBS) --target kit

# Fuzzing: the targets are built with clang, libFuzzer and the address and undefined-behaviour
# sanitizers (leaks detected) in $(FUZZ_BUILD), and each runs for PHONARA_FUZZ_SECONDS (default 15)
# over its corpus after its crash-* inputs; needs clang's fuzzer runtime (libclang-rt-14-dev).
fuzz: setup
	@if scripts/has-fuzzer; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHONARA_FUZZ=ON >/dev/null && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) && \
	  ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) --timeout 300 ; \
	else echo "clang's libFuzzer runtime is not installed: fuzz targets skipped"; fi

# Every benchmark runs on the offscreen display, each program BENCH_RUNS times (default 4), and each
# benchmark of a run in a process of its own (scripts/bench-program; a figure then does not depend on
# what other benchmarks left in the process before it). A cold figure is the first iteration in a
# benchmark's process: the odd runs time our side first in it and the even runs the baseline, and the
# checker takes the geometric mean of the two orders' median ratios, each run's ratio being both
# sides' first times in that process. The target fails when a benchmark program fails or reports an error (a side that did not
# produce its whole result, a baseline below its floor), or when a ratio of ours to its baseline is
# above its ceiling in bench/ceilings (scripts/bench-ceilings prints the table of every ratio with its
# spread over the runs). Run N of each program stays in $(BENCH_RESULTS)/PROGRAM@N.json.
# BENCH_ONLY='surface_bench grid_sort_bench' runs only those programs.
# BENCH_LOAD=memory measures under a load that reads and writes memory: bench/memory_load runs one
# worker on every core outside the ones `make` was pinned to (taskset -c 1 make bench BENCH_LOAD=memory),
# started before the first program once its memory is touched and ended after the last. Each worker
# copies a region four times BENCH_LOAD_CACHE_BYTES, the third-level cache a core of this machine's
# processor shares (32 MiB); the guest reports 508 MiB, which on seven cores would take 14 GiB and
# put the page cache under a pressure that a build beside the benchmarks does not.
BENCH_RESULTS ?= $(BUILD)/bench-results
BENCH_ONLY ?=
BENCH_RUNS ?= 4
BENCH_LOAD ?=
BENCH_LOAD_CACHE_BYTES ?= 33554432
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target phonara_extras
	@failed=""; ended=""; found=0; mkdir -p "$(BENCH_RESULTS)"; rm -f "$(BENCH_RESULTS)"/*.json; \
	case "$(BENCH_LOAD)" in \
	  "") ;; \
	  memory) ready="$(BENCH_RESULTS)/.load-ready"; rm -f "$$ready"; \
	    $(BUILD)/bench/memory_load --cache-bytes $(BENCH_LOAD_CACHE_BYTES) --ready "$$ready" & load=$$!; trap 'kill $$load 2>/dev/null' EXIT; \
	    while [ ! -e "$$ready" ]; do \
	      if ! kill -0 $$load 2>/dev/null; then wait $$load; echo "make bench: the memory load did not start" >&2; exit 1; fi; \
	      sleep 0.1; \
	    done ;; \
	  *) echo "make bench: BENCH_LOAD is 'memory' or empty, not '$(BENCH_LOAD)'" >&2; exit 1 ;; \
	esac; \
	for b in $(BUILD)/bench/*_bench; do \
	  [ -x "$$b" ] || continue; name=$$(basename $$b); \
	  if [ -n "$(BENCH_ONLY)" ]; then case " $(BENCH_ONLY) " in *" $$name "*) ;; *) continue ;; esac; fi; \
	  found=1; run=1; \
	  while [ $$run -le $(BENCH_RUNS) ]; do \
	    report="$(BENCH_RESULTS)/$$name@$$run.json"; echo "== $$name run $$run of $(BENCH_RUNS)"; \
	    QT_QPA_PLATFORM=offscreen PHONARA_BENCH_RUN=$$run python3 scripts/bench-program "$$b" "$$report"; \
	    status=$$?; \
	    if [ $$status -ne 0 ]; then \
	      if [ $$status -gt 128 ]; then why="was stopped by signal SIG$$(kill -l $$((status - 128)))"; else why="ended with status $$status"; fi; \
	      echo "make bench: $$name (run $$run) $$why before its end" >&2; \
	      failed="$$failed $$name@$$run"; ended="$$ended --ended=$$name@$$run"; \
	    elif grep -q '"error_occurred": true' "$$report"; then failed="$$failed $$name@$$run"; fi; \
	    run=$$((run + 1)); \
	  done; \
	done; \
	if [ $$found = 0 ]; then echo "make bench: no benchmarks were built (is libbenchmark-dev installed?)" >&2; exit 1; fi; \
	if [ -n "$(BENCH_LOAD)" ]; then \
	  if ! kill $$load 2>/dev/null; then wait $$load; echo "make bench: the memory load ended before the last program: these runs were not loaded" >&2; exit 1; fi; \
	  wait $$load; trap - EXIT; \
	fi; \
	ceilings=0; python3 scripts/bench-ceilings $$ended bench/ceilings "$(BENCH_RESULTS)"/*.json || ceilings=1; \
	if [ -n "$$failed" ]; then echo "make bench: these benchmarks failed:$$failed" >&2; exit 1; fi; \
	exit $$ceilings

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
