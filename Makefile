# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps deps-program build build-release build-bench sanitize fuzz bench bench-timing bench-load-file format tidy clean

# How many compilers run at once: `make run JOBS=2` on a machine that others use too.
JOBS ?= $(shell nproc)
# `make run VIRTUAL_SCREEN=1` starts the program on a virtual screen when there is no display.
VIRTUAL_SCREEN ?=

deps:
	@scripts/install-deps.sh

deps-program:
	@scripts/install-deps.sh program

# The program alone, optimised (build/release/kolt): no tests, no benchmarks, no test framework.
build-release: deps-program
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

# Everything optimised, the benchmarks included (build/bench).
build-bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)

sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The fuzz targets of the readers, each for FUZZ_SECONDS, all at once (scripts/run-fuzzers.sh).
FUZZ_SECONDS ?= 45
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# The optimised build of everything is built too: GCC warns differently when it optimises.
test: build
	ctest --preset dev -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz
	$(MAKE) --no-print-directory build-bench

# The script takes the shell's place, so that Ctrl+C, which it handles, does not end the shell
# between it and make.
run: build-release
	@VIRTUAL_SCREEN="$(VIRTUAL_SCREEN)" exec scripts/run.sh build/release/kolt

bench: build-bench
	@for b in build/bench/bench_*; do [ "$$b" = build/bench/bench_timing ] || [ "$$b" = build/bench/bench_load_file ] || [ ! -x "$$b" ] || "$$b"; done

# The timing benchmark runs the program under its own Xvfb for a few minutes; it needs a free
# display number (BENCH_DISPLAY) and a quiet machine for figures worth quoting. BENCH_ARGS
# passes more options, e.g. BENCH_ARGS=--load for a loaded run, or
# BENCH_ARGS="--size 3840x2160 --pictures --late-keys" (build/bench/bench_timing --help lists them).
BENCH_DISPLAY ?= :99
BENCH_ARGS ?=
bench-timing: build-bench
	build/bench/bench_timing --display $(BENCH_DISPLAY) --program build/bench/kolt $(BENCH_ARGS)

# From Load File to the text or the alert, on an Xvfb of its own (BENCH_DISPLAY);
# BENCH_ARGS=--load runs a busy loop on every core meanwhile.
bench-load-file: build-bench
	scripts/bench-load-file.sh $(BENCH_DISPLAY) build/bench/bench_load_file $(BENCH_ARGS)

format:
	@scripts/check-format.sh --fix

# clang-tidy on the .cpp files of src/ that this branch and its uncommitted changes touched
# against main (scripts/tidy-changed.sh), with the dev build's compile commands: seconds, where
# the whole of src/ in `make test` takes minutes.
tidy:
	cmake --preset dev >/dev/null
	@scripts/tidy-changed.sh build/dev $(JOBS)

clean:
	rm -rf build
