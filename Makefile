# Thin front door; CMake presets do the work.
PRESET ?= release
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps build run test bench format clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	./build/$(PRESET)/app/arcade7 $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

bench: build
	@cmake --build --preset $(PRESET) -j $(JOBS) --target benches
	@for b in build/$(PRESET)/bench/*/*_bench; do echo "== $$b"; \
	  case $$b in *render*) xvfb-run -a -s "-screen 0 1280x720x24" $$b --benchmark_min_time=0.2;; \
	  *) $$b --benchmark_min_time=0.2;; esac; done

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
