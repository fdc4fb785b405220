# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps deps-program program build build-release sanitize bench bench-timing format clean

# How many compilers run at once: `make run JOBS=2` on a machine that others use too.
JOBS ?= $(shell nproc)
# `make run VIRTUAL_SCREEN=1` starts the program on a virtual screen when there is no display.
VIRTUAL_SCREEN ?=

deps:
	@scripts/install-deps.sh

deps-program:
	@scripts/install-deps.sh program

# The program alone, optimised: no tests, no benchmarks, no test framework.
program: deps-program
	cmake --preset program >/dev/null
	cmake --build --preset program -j $(JOBS)

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The optimised build of everything is built too: GCC warns differently when it optimises.
test: build
	ctest --preset dev -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory build-release

run: program
	@VIRTUAL_SCREEN="$(VIRTUAL_SCREEN)" scripts/run.sh build/program/kolt

bench: build-release
	@for b in build/release/bench_*; do [ "$$b" = build/release/bench_timing ] || [ ! -x "$$b" ] || "$$b"; done

# The timing benchmark runs the program under its own Xvfb for a few minutes; it needs a free
# display number (BENCH_DISPLAY) and a quiet machine for figures worth quoting.
BENCH_DISPLAY ?= :99
bench-timing: build-release
	build/release/bench_timing --display $(BENCH_DISPLAY) --program build/release/kolt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
