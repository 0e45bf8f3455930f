# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what it needs, builds, and runs.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= 2

.PHONY: run test bench deps build test-cpp test-page test-browser clean

run: deps build
	$(BUILD_DIR)/pemtrix-workspace-server

test: deps build test-cpp test-page test-browser

bench: deps build
	$(BUILD_DIR)/assets_bench
	node bench/page-load.mjs
	node bench/signing.mjs

deps:
	scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

test-cpp:
	ctest --test-dir $(BUILD_DIR) --output-on-failure

test-page:
	node --test tests/page/

test-browser:
	node --test --test-concurrency=1 tests/browser/

clean:
	rm -rf $(BUILD_DIR)
