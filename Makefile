# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what it needs, builds, and runs.

BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
BUILD_TYPE ?= Release
JOBS ?= 2
# Tests and benchmarks find the programs they run through these.
export BUILD_DIR WINDOWS_BUILD_DIR

.PHONY: run test bench deps build windows test-cpp test-page test-browser test-desktop test-windows icons clean

# The whole demo: a local HTTPS S3 server with a demo bucket, the local
# workspace server, a demo client key, and the desktop window on it.
run: deps build
	node scripts/run-demo.mjs

test: deps build windows test-cpp test-page test-browser test-desktop test-windows

bench: deps build
	$(BUILD_DIR)/assets_bench
	node bench/page-load.mjs
	node bench/signing.mjs
	node bench/render-objects.mjs
	node bench/upload.mjs
	node bench/desktop-startup.mjs

deps:
	scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# pemtrix.exe, cross-compiled with mingw-w64. The packer runs on this
# machine, so the native build makes it first; brotli is compiled from
# Debian's source, since no Windows libbrotli is packaged.
windows: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) --target pack_assets -j$(JOBS)
	scripts/fetch-brotli-source.sh $(WINDOWS_BUILD_DIR)/third_party
	cmake -S . -B $(WINDOWS_BUILD_DIR) --toolchain cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DPEMTRIX_PACK_ASSETS=$(abspath $(BUILD_DIR))/pack_assets \
	  -DPEMTRIX_BROTLI_SOURCE_DIR=$(abspath $(WINDOWS_BUILD_DIR))/third_party/brotli
	cmake --build $(WINDOWS_BUILD_DIR) -j$(JOBS)

test-cpp:
	ctest --test-dir $(BUILD_DIR) --output-on-failure

test-page:
	node --test tests/page/

test-browser:
	node --test --test-concurrency=1 tests/browser/

# Each file starts its own Xvfb and openbox; they share the test server's
# port, so one at a time.
test-desktop:
	node --test --test-concurrency=1 tests/desktop/

# The Windows build under wine: the shared unit tests (through CTest), then
# the executable's resources and the missing-runtime dialog under Xvfb.
test-windows:
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure
	node --test --test-concurrency=1 tests/windows/

# PNGs of every view, dialog and overlay at the designed window sizes, for
# review by eye (no test compares them), into $(BUILD_DIR)/screenshots.
.PHONY: screenshots
screenshots: deps build
	node scripts/screenshots.mjs $(BUILD_DIR)/screenshots

# Regenerates icons/ from the page's icon design (dist/favicon.svg).
icons:
	node scripts/make-icons.mjs

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR)
