# The commands of this project: `make run` and `make test`; for checking,
# `make test-asan` (the suite under AddressSanitizer and UBSan) and
# `make fuzz` (every fuzz target for FUZZ_SECONDS each).
RELEASE_DIR  := build/release
TEST_DIR     := build/test
ASAN_DIR     := build/asan
FUZZ_DIR     := build/fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 300
SANITIZERS   := address,undefined
# ccache makes the second and later builds of each tree quick.
LAUNCHER     := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: run test test-asan fuzz setup build-release build-test build-asan build-fuzz clean

setup:
	./scripts/setup

build-release: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build-release
	./scripts/run_demo $(RELEASE_DIR)

build-test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

build-asan: setup
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMB_SANITIZE=$(SANITIZERS) $(LAUNCHER)
	cmake --build $(ASAN_DIR) -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

build-fuzz: setup
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DAMB_FUZZ=ON -DAMB_SANITIZE=$(SANITIZERS) $(LAUNCHER)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	./tests/fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build
