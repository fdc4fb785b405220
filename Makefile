# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps build build-release sanitize bench bench-timing format clean

JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps.sh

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

# The optimised build is built too: it is the one `make run` starts, and GCC warns differently
# when it optimises.
test: build
	ctest --preset dev -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory build-release

run: build-release
	@scripts/run.sh build/release/kolt

bench: build-release
	@for b in build/release/bench_*; do [ "$$b" = build/release/bench_timing ] || [ ! -x "$$b" ] || "$$b"; done

# The timing benchmark runs the program under its own Xvfb for a few minutes; it needs a free
# display number (BENCH_DISPLAY) and a quiet machine for figures worth quoting. BENCH_ARGS
# passes more options, e.g. BENCH_ARGS=--load for a loaded run.
BENCH_DISPLAY ?= :99
BENCH_ARGS ?=
bench-timing: build-release
	build/release/bench_timing --display $(BENCH_DISPLAY) --program build/release/kolt $(BENCH_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
