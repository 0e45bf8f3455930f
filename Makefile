# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what it needs, builds, and runs.

BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
# The C++ tests and the workspace server built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the libFuzzer targets (clang).
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
# make test runs each fuzz target this long; make fuzz as long as wanted.
FUZZ_TEST_SECONDS ?= 5
FUZZ_SECONDS ?= 300
BUILD_TYPE ?= Release
JOBS ?= 2
# Tests and benchmarks find the programs they run through these.
export BUILD_DIR WINDOWS_BUILD_DIR

.PHONY: run test bench deps build windows test-cpp test-page test-browser test-desktop test-windows icons clean
.PHONY: test-sanitizers fuzzers test-fuzz fuzz
.PHONY: package site test-release
.PHONY: test-gateway

# The whole demo: a local HTTPS S3 server with a demo bucket, the local
# workspace server, a demo client key, and the desktop window on it.
# S3=ceph runs it on Ceph's RADOS Gateway instead of s3rver (about 20 s to start).
S3 ?= s3rver
run: deps build
	node scripts/run-demo.mjs --s3=$(S3)

test: deps build windows test-cpp test-sanitizers test-fuzz test-page test-browser test-desktop test-windows test-release test-gateway

bench: deps build
	$(BUILD_DIR)/assets_bench
	node bench/page-load.mjs
	node bench/signing.mjs
	node bench/render-objects.mjs
	node bench/upload.mjs
	node bench/gateway-upload.mjs
	node bench/desktop-startup.mjs
	node bench/desktop-startup-floor.mjs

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

# Only the test programs and the server: the GTK host is not needed here. A
# sanitizer report ends the program, so it fails its test.
SANITIZED_TARGETS = pemtrix_tests pemtrix_host_tests pemtrix-workspace-server
test-sanitizers:
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMTRIX_SANITIZE=address,undefined \
	  -DPEMTRIX_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD_DIR) -j$(JOBS) --target $(SANITIZED_TARGETS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure

fuzzers:
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPEMTRIX_FUZZ=ON -DPEMTRIX_SANITIZE=address,undefined -DPEMTRIX_BUILD_TESTS=OFF \
	  -DPEMTRIX_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j$(JOBS) --target fuzzers

# Each fuzz target a few seconds from its committed seeds (fuzz/corpus).
test-fuzz: fuzzers
	fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_TEST_SECONDS)

# As long as wanted: FUZZ_SECONDS=600 make fuzz (each target in turn).
fuzz: deps fuzzers
	fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

test-page:
	node --test tests/page/

test-browser:
	node --test --test-concurrency=1 tests/browser/

# The workspace against a real S3 engine, Ceph's RADOS Gateway, set up as the
# guide says. Skips, saying why, when the Ceph packages could not be installed.
test-gateway:
	node --test tests/gateway/

# Each file starts its own Xvfb and openbox; they share the test server's
# port, so one at a time.
test-desktop:
	node --test --test-concurrency=1 tests/desktop/

# The Windows build under wine: the shared unit tests (through CTest), then
# the executable's resources and the missing-runtime dialog under Xvfb.
test-windows:
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure
	node --test --test-concurrency=1 tests/windows/

# The Debian package of the release host: $(BUILD_DIR)/pemtrix_<version>_<arch>.deb.
package: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) --target pemtrix -j$(JOBS)
	scripts/make-deb.sh $(BUILD_DIR)

# The site to publish, $(BUILD_DIR)/site: dist/, the source archive of the
# current commit and, from a Windows build with its web view, pemtrix.exe.
site:
	scripts/make-site.sh $(BUILD_DIR)/site $(WINDOWS_BUILD_DIR)

# The package, the site and the publishing script; the window test and the
# publishing test each start their own servers, so one file at a time.
test-release: package site
	node --test --test-concurrency=1 tests/release/

# PNGs of every view, dialog and overlay at the designed window sizes, for
# review by eye (no test compares them), into $(BUILD_DIR)/screenshots.
.PHONY: screenshots
screenshots: deps build
	node scripts/screenshots.mjs $(BUILD_DIR)/screenshots

# Regenerates icons/ from the page's icon design (dist/favicon.svg).
icons:
	node scripts/make-icons.mjs

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
