# Thin wrapper over CMake: `make run`, `make test`, `make bench`, `make install`,
# `make package`.
#
# `make run` builds only the program (and the archiver programs it ships) and
# installs only what they need; `make test` and `make bench` add their own targets
# and packages to the same build. A change of CMAKE_FLAGS configures afresh, so a
# flag left out is gone too.
BUILD       ?= build
CMAKE_FLAGS ?=
ARGS        ?=
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
BUILD_DIR   := $(abspath $(BUILD))
CACHE       := $(BUILD_DIR)/CMakeCache.txt
FLAGS_STAMP := $(BUILD_DIR)/goby-cmake-flags
GENERATOR   := $(if $(shell command -v ninja),-G Ninja)
# For the stamp: through the environment, so that quotes in the flags need no care.
export GOBY_CMAKE_FLAGS := $(CMAKE_FLAGS)

# Only for goals that build here: `debug` and `fuzz` build in directories of their own,
# and must not unsettle this one.
ifneq ($(filter-out debug fuzz clean,$(or $(MAKECMDGOALS),all)),)
ifneq ($(strip $(file <$(FLAGS_STAMP))),$(strip $(CMAKE_FLAGS)))
$(shell rm -f $(CACHE))
endif
endif

.PHONY: all build run test bench debug fuzz install package clean

all: build

# $(1): the package groups of .ci/install-deps the goal needs (Debian; sudo when not
# root); $(2): the GOBY_ switches it needs on. A new build starts with tests and
# benchmarks off.
define configure
	@if command -v dpkg-query >/dev/null; then ./.ci/install-deps $(1); fi
	@if [ ! -f $(CACHE) ]; then \
	    cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DGOBY_TESTS=OFF -DGOBY_BENCH=OFF \
	        $(foreach switch,$(2),-D$(switch)=ON) $(CMAKE_FLAGS) || exit 1; \
	else \
	    for switch in $(2); do \
	        grep -qx "$$switch:BOOL=ON" $(CACHE) || cmake -S . -B $(BUILD_DIR) -D$$switch=ON || exit 1; \
	    done; \
	fi
	@printf '%s' "$$GOBY_CMAKE_FLAGS" > $(FLAGS_STAMP)
endef

build:
	$(call configure,run,)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts GOBY in the directory make was called from.
run:
	$(call configure,run,)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target goby_programs
	$(BUILD_DIR)/goby $(ARGS)

test:
	$(call configure,test,GOBY_TESTS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench:
	$(call configure,bench,GOBY_BENCH)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/goby_bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Sanitizer build and tests in build-debug/.
debug:
	$(MAKE) test BUILD=build-debug CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DGOBY_SANITIZE=ON"

# libFuzzer targets in build-fuzz/ (clang, installed when missing); FUZZ_SECONDS each.
fuzz:
	tests/fuzz/run.sh

# goby, its archiver programs, GOBY.DOC and the manual page under PREFIX (DESTDIR honoured),
# the programs stripped; the build keeps its type and its debugging information.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# The Debian package $(BUILD)/goby_VERSION_ARCH.deb of what `make install` puts under /usr.
package:
	$(call configure,package,)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

clean:
	rm -rf $(BUILD_DIR)
