# Thin wrapper over CMake: `make run`, `make test`, `make bench`, `make install`.
BUILD       ?= build
CMAKE_FLAGS ?=
ARGS        ?=
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
BUILD_DIR   := $(abspath $(BUILD))

.PHONY: all build run test bench debug fuzz install clean

all: build

# A fresh machine gets its packages first (Debian; sudo when not root).
$(BUILD_DIR)/CMakeCache.txt:
	@if command -v dpkg-query >/dev/null; then ./.ci/install-deps; fi
	cmake -S . -B $(BUILD_DIR) $$(command -v ninja >/dev/null && echo -G Ninja) \
	    -DGOBY_BENCH=ON $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts GOBY in the directory make was called from.
run: build
	$(BUILD_DIR)/goby $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/goby_bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Sanitizer build and tests in build-debug/.
debug:
	$(MAKE) test BUILD=build-debug CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DGOBY_SANITIZE=ON"

# libFuzzer targets in build-fuzz/ (clang, installed when missing); FUZZ_SECONDS each.
fuzz:
	tests/fuzz/run.sh

# goby, its archiver programs, GOBY.DOC and the manual page under PREFIX (DESTDIR honoured).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
