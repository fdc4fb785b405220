# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps build build-release sanitize bench format clean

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
	@for b in build/release/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
