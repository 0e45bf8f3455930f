# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what it needs, builds, and runs.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= 2

.PHONY: run test bench deps build test-cpp test-page test-browser test-desktop icons clean

# The whole demo: a local HTTPS S3 server with a demo bucket, the local
# workspace server, a demo client key, and the desktop window on it.
run: deps build
	BUILD_DIR=$(BUILD_DIR) node scripts/run-demo.mjs

test: deps build test-cpp test-page test-browser test-desktop

bench: deps build
	$(BUILD_DIR)/assets_bench
	node bench/page-load.mjs
	node bench/signing.mjs
	node bench/render-objects.mjs
	node bench/upload.mjs
	BUILD_DIR=$(BUILD_DIR) node bench/desktop-startup.mjs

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

# Each file starts its own Xvfb and openbox; they share the test server's
# port, so one at a time.
test-desktop:
	BUILD_DIR=$(BUILD_DIR) node --test --test-concurrency=1 tests/desktop/

# PNGs of every view, dialog and overlay at the designed window sizes, for
# review by eye (no test compares them), into $(BUILD_DIR)/screenshots.
.PHONY: screenshots
screenshots: deps build
	node scripts/screenshots.mjs $(BUILD_DIR)/screenshots

# Regenerates icons/ from the page's icon design (dist/favicon.svg).
icons:
	node scripts/make-icons.mjs

clean:
	rm -rf $(BUILD_DIR)
