# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD  ?= build-web
JOBS       ?= $(shell nproc)
# The fuzz targets: a clang build of their own, each target run FUZZ_SECONDS on FUZZ_WORKERS
# processes by `make fuzz`, and FUZZ_SHORT_SECONDS by `make test`.
FUZZ_BUILD         ?= build-fuzz
FUZZ_SECONDS       ?= 60
FUZZ_SHORT_SECONDS ?= 20
FUZZ_WORKERS       ?= 1

.PHONY: all deps build run test test-asan web test-web fuzz fuzz-build bench format clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./tovrainv.exe

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-web
	$(MAKE) test-asan
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SHORT_SECONDS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE slow

# The browser build: one page, $(WEB_BUILD)/tovrainv.html. Debian's emscripten runs its
# JavaScript parts in the system's node with these two settings.
EMENV = NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch

$(WEB_BUILD)/CMakeCache.txt: | deps
	$(EMENV) emcmake cmake -S hosts/web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DTOVRA_NATIVE_BUILD=$(abspath $(BUILD)) -DTOVRA_LIBOPENMPT=$(abspath $(WEB_BUILD))/libopenmpt

web: build
	bash hosts/web/libopenmpt/build.sh $(WEB_BUILD)/libopenmpt
	$(MAKE) $(WEB_BUILD)/CMakeCache.txt
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)

test-web: web
	bash tests/web/run.sh $(BUILD) $(WEB_BUILD)

fuzz-build: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTOVRA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target tovra_bench
	$(BUILD)/bench/tovra_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(FUZZ_BUILD)
