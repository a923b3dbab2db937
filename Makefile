# The commands of the README: `make run`, `make web`, `make test`, `make install`, `make deb`.
# Each first installs what it needs, and only that (tools/install-deps.sh SET).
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
# Where `make install` puts the program (DESTDIR, when given, is put before it).
PREFIX  ?= /usr/local
DESTDIR ?=
DEPS = bash tools/install-deps.sh

.PHONY: all deps build run install deb test test-asan web test-web test-deb fuzz fuzz-build bench \
	format clean

all: build

# Everything any command needs.
deps:
	@$(DEPS) test

# The window's build; the tests and the benchmarks join it once their packages are there
# (`make test` and `make bench` configure it again after installing them).
$(BUILD)/CMakeCache.txt:
	@$(DEPS) run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_WEB_BUILD=$(abspath $(WEB_BUILD))

build: $(BUILD)/CMakeCache.txt
	@$(DEPS) run
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./tovrainv.exe

# The page joins the installed files when `make web` has built it.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, $(BUILD)/tovrainv_VERSION_ARCH.deb: what `make install` lays out under /usr,
# the page included (hence the web build), with dpkg-shlibdeps' dependencies.
deb: web
	bash deb/build.sh $(BUILD)

# Each step's whole output is also kept in TEST_LOGS (a failing step names its file).
TEST_LOGS ?= $(abspath $(BUILD))/test-logs

test:
	@$(DEPS) test
	[ ! -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
	$(MAKE) build
	bash tests/logged.sh $(TEST_LOGS)/native.log sh -c 'cd $(BUILD) && ctest --output-on-failure -j $(JOBS)'
	bash tests/logged.sh $(TEST_LOGS)/web.log $(MAKE) test-web
	bash tests/logged.sh $(TEST_LOGS)/deb.log $(MAKE) test-deb
	bash tests/logged.sh $(TEST_LOGS)/asan.log $(MAKE) test-asan
	bash tests/logged.sh $(TEST_LOGS)/fuzz.log $(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SHORT_SECONDS)

test-asan:
	@$(DEPS) test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE slow

# The browser build: one page, $(WEB_BUILD)/tovrainv.html. Debian's emscripten runs its
# JavaScript parts in the system's node with these two settings.
EMENV = NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch

$(WEB_BUILD)/CMakeCache.txt:
	@$(DEPS) web
	$(EMENV) emcmake cmake -S hosts/web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DTOVRA_NATIVE_BUILD=$(abspath $(BUILD)) -DTOVRA_LIBOPENMPT=$(abspath $(WEB_BUILD))/libopenmpt

web:
	@$(DEPS) web
	$(MAKE) build
	JOBS=$(JOBS) bash hosts/web/libopenmpt/build.sh $(WEB_BUILD)/libopenmpt
	$(MAKE) $(WEB_BUILD)/CMakeCache.txt
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)

test-web:
	@$(DEPS) test
	$(MAKE) web
	bash tests/web/run.sh $(BUILD) $(WEB_BUILD)

# The package: its contents, lintian, a second build to the same bytes, and an install and
# removal in a throw-away Debian root.
test-deb:
	@$(DEPS) test
	$(MAKE) deb
	bash tests/deb_check.sh $(BUILD)

fuzz-build:
	@$(DEPS) fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTOVRA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

bench:
	@$(DEPS) bench
	[ ! -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
	$(MAKE) build
	cmake --build $(BUILD) -j $(JOBS) --target tovra_bench
	$(BUILD)/bench/tovra_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(FUZZ_BUILD)
