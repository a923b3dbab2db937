# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD  ?= build-web
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test test-asan web test-web bench format clean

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

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE slow

# The browser build: one page, $(WEB_BUILD)/tovrainv.html. Debian's emscripten runs its
# JavaScript parts in the system's node with these two settings.
EMENV = NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch

$(WEB_BUILD)/CMakeCache.txt: | deps
	$(EMENV) emcmake cmake -S platform/web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DTOVRA_NATIVE_BUILD=$(abspath $(BUILD)) -DTOVRA_LIBOPENMPT=$(abspath $(WEB_BUILD))/libopenmpt

web: build
	bash platform/web/libopenmpt/build.sh $(WEB_BUILD)/libopenmpt
	$(MAKE) $(WEB_BUILD)/CMakeCache.txt
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)

test-web: web
	bash tests/web/run.sh $(BUILD) $(WEB_BUILD)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target tovra_bench
	$(BUILD)/bench/tovra_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
