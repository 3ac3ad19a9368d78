# Front door of the build: every target installs what is missing, then wraps CMake.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WEB_BUILD  ?= build-web
WEB_PORT   ?= 8000
HOST       ?= 127.0.0.1
WEB_SETTINGS ?=
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CMAKE_FLAGS ?=
# The project's own builds treat warnings as errors; the SDK built by another game's build does not.
STRICT     := -DRINGROLL_WERROR=ON

.PHONY: all deps configure build test run bench asan fuzz format format-check clean example package deps-web web \
  web-serve web-test web-figures dashboard-test

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(STRICT) $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 \
	  || { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The game. Where a display is present (DISPLAY or WAYLAND_DISPLAY set) it opens in a window and keeps its
# progress in the usual data folder; its log goes to $(BUILD)/ringroll.log (named at start), and only its
# warnings and errors show in the terminal. Otherwise, or when no window can open (ringroll exits with 3), a
# headless autoplay demo of a few thousand frames plays in its own data folder ($(BUILD)/demo, so it leaves
# the player's progress alone) and writes its last frame there.
run: build
	@demo="$(BUILD)/demo"; frames=3000; status=3; \
	if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "run: the game's log: $(BUILD)/ringroll.log (warnings and errors show here too)"; \
	  $(BUILD)/game/app/ringroll --log-file "$(BUILD)/ringroll.log"; status=$$?; \
	  [ $$status -eq 3 ] && echo "run: no window could open; running the headless demo instead"; \
	else \
	  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); running the headless demo"; \
	fi; \
	[ $$status -eq 3 ] || exit $$status; \
	mkdir -p "$$demo"; \
	echo "run: autoplaying $$frames frames (log: $$demo/ringroll.log)"; \
	$(BUILD)/game/app/ringroll --headless --autoplay --frames $$frames --fixed-dt 0.0166 \
	  --data-dir "$$demo" --screenshot "$$demo/screenshot.png" 2> "$$demo/ringroll.log" \
	  || { tail -n 20 "$$demo/ringroll.log"; exit 1; }; \
	echo "run: data folder: $$demo"; \
	echo "run: stored level (next to play, counted from 0): $$($(BUILD)/tools/tavo prefs --data-dir "$$demo" get Level)"; \
	echo "run: screenshot of the last frame: $$demo/screenshot.png"

# Every benchmark program in turn, each announced with the time it starts and how long it took (on stderr,
# so a long one says what is running); colours only on a terminal.
bench: build
	@color=false; [ -t 1 ] && color=true; set -- $(BUILD)/bench/bench_*; n=$$#; i=0; \
	for b in "$$@"; do i=$$((i + 1)); start=$$(date +%s); \
	  echo "bench: [$$i/$$n] $$(basename $$b), started $$(date +%H:%M:%S)" >&2; echo "== $$b"; \
	  "$$b" --benchmark_counters_tabular=true --benchmark_color=$$color || exit 1; \
	  echo "bench: [$$i/$$n] $$(basename $$b) took $$(( $$(date +%s) - start )) s" >&2; \
	done

# The SDK alone, installed to a prefix, and the example game built against the installed package.
example: deps
	@JOBS=$(JOBS) bash tools/check-example.sh build-sdk

# The package as other games build it: each build type under g++ and clang, then shared libraries; each
# installed, with hello-tavo and the game built as a shared library run against it. QUICK=1: g++ Release
# and the shared build only.
package: deps
	@JOBS=$(JOBS) bash tools/check-package.sh $(if $(QUICK),--quick) build-package

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer, built by clang.
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DRINGROLL_SANITIZE=ON $(STRICT) \
	  -DRINGROLL_BENCH=OFF > $(ASAN_BUILD).configure.log 2>&1 || { cat $(ASAN_BUILD).configure.log; exit 1; }
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# libFuzzer targets, each run for FUZZ_SECONDS from its seed corpus and the JSON conformance corpus.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DRINGROLL_FUZZ=ON $(STRICT) \
	  -DRINGROLL_TESTS=OFF -DRINGROLL_BENCH=OFF > $(FUZZ_BUILD).configure.log 2>&1 \
	  || { cat $(FUZZ_BUILD).configure.log; exit 1; }
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  name=$$(basename $$f); corpus=$(FUZZ_BUILD)/corpus/$$name; mkdir -p $$corpus; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -max_len=65536 $$corpus fuzz/seeds/$$name \
	    tests/data/JSONTestSuite/test_parsing || exit 1; \
	done

# The game in the browser (WebAssembly): $(WEB_BUILD)/ gets index.html, ringroll.js, ringroll.wasm,
# ringroll.data and settings.json. The libraries are built by emscripten from Debian's source packages
# once and cached (tools/build-web-libs.sh); WEB_SETTINGS=FILE makes FILE the page's settings.json (see docs/web.md).
deps-web:
	@bash tools/install-deps.sh --web

web: deps-web
	@export NODE_PATH=/usr/share/nodejs; prefix=$$(bash tools/build-web-libs.sh --jobs $(JOBS) --print-prefix) || exit 1; \
	echo "web: configuring $(WEB_BUILD)/cmake (libraries: $$prefix)"; \
	stamp=$(WEB_BUILD)/cmake/libraries.txt; \
	if [ -f $(WEB_BUILD)/cmake/CMakeCache.txt ] && [ "$$(cat $$stamp 2>/dev/null)" != "$$prefix" ]; then \
	  echo "web: the libraries changed; configuring afresh"; rm -f $(WEB_BUILD)/cmake/CMakeCache.txt; fi; \
	emcmake cmake -S . -B $(WEB_BUILD)/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release $(STRICT) -DTAVO_WEB_PREFIX="$$prefix" \
	  -DTAVO_WEB_OUTPUT_DIR="$(abspath $(WEB_BUILD))" -DTAVO_WEB_SETTINGS="$(if $(WEB_SETTINGS),$(abspath $(WEB_SETTINGS)))" \
	  -DTAVO_BUILD_TOOLS=OFF -DRINGROLL_TESTS=OFF -DRINGROLL_BENCH=OFF > $(WEB_BUILD).configure.log 2>&1 \
	  || { cat $(WEB_BUILD).configure.log; exit 1; }; \
	echo "$$prefix" > $$stamp; \
	cmake --build $(WEB_BUILD)/cmake -j$(JOBS) && \
	echo "web: $(WEB_BUILD)/: $$(cd $(WEB_BUILD) && ls index.html ringroll.js ringroll.wasm ringroll.data settings.json | tr '\n' ' ')"

# Serves the page on $(HOST):$(WEB_PORT) for a person to play (HOST=0.0.0.0: to a phone on the same
# network as well); Ctrl-C stops.
web-serve: web
	@node tools/web/serve.mjs --root $(WEB_BUILD) --host $(HOST) --port $(WEB_PORT)

# The page in headless Chromium (puppeteer-core): menu, Play, a drag, an autoplayed win, a reload, Chinese,
# the remote refresh against the desktop build's `tavo serve` on another origin; then the dashboard.
web-test: web build
	@node tools/web/web-test.mjs --root $(WEB_BUILD) --tavo $(BUILD)/tools/tavo
	@node tools/web/dashboard-test.mjs --tavo $(BUILD)/tools/tavo

# The dashboard of `tavo serve` in headless Chromium (a few seconds; needs no browser build of the game).
dashboard-test: deps-web build
	@node tools/web/dashboard-test.mjs --tavo $(BUILD)/tools/tavo

# Download size, cold start and frame time against the native build, measured in one run.
web-figures: web build
	@node tools/web/web-figures.mjs --root $(WEB_BUILD) --bench $(BUILD)/bench/bench_frame

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every source against the committed style; lists the files that differ.
format-check: deps
	@bad=$$(for f in $$(git ls-files '*.cpp' '*.h'); do clang-format --dry-run -Werror "$$f" > /dev/null 2>&1 || echo "$$f"; done); \
	if [ -n "$$bad" ]; then echo "format-check: these files differ from .clang-format (run make format):"; \
	  echo "$$bad" | sed 's/^/  /'; exit 1; fi; echo "format-check: every source matches .clang-format"

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) build-sdk build-package *.configure.log
