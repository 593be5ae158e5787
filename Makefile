# Thin front door; CMake presets do the work.
PRESET ?= release
JOBS ?= $(shell nproc)
ARGS ?=
# make fuzz: seconds per fuzz target, and targets run side by side.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 2

.PHONY: deps build run test bench fuzz soak format clean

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

# Every fuzz target under the sanitizers (the fuzz preset, clang), longer
# than CI runs them (scripts/fuzz-ci.sh); findings land in build/fuzz/findings/.
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz-ci.sh

# A long headless run of the hub, the slap duel and toy levels with the peak
# memory at the start and the end (ARGS="--rounds N --frames N").
soak: build
	@cmake --build --preset $(PRESET) -j $(JOBS) --target soak
	./build/$(PRESET)/tools/soak/soak $(ARGS)

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
