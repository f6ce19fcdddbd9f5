# The two commands: `make play` builds and starts the game in build/play,
# `make test` installs what the tests need, builds and runs every test in
# build-test (and the sanitizer build in build-test-asan, the fuzzers in
# build-fuzz), so that neither rebuilds the other's folder.
# `make install` / `make uninstall` (PREFIX, DESTDIR) and `make deb` (a
# Debian package in build-deb) make it a game like any other.
# `make bench` builds the benchmarks in build-bench (Release) and runs them.
# `make web` builds the browser edition in build-web, `make serve-web` serves it,
# `make bench-web` measures it in headless Chromium.
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
DEB_BUILD ?= build-deb
PREFIX ?= /usr/local
DESTDIR ?=
# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= $(TEST_BUILD)-asan
# The libFuzzer targets (clang): `make fuzz` runs each FUZZ_SECONDS, `make
# test` each TEST_FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 10
QUESTIONS := $(wildcard questions/*.tes)

# The Debian packages. The phone server's libraries (--phones): `make play`
# installs them when run as root, and the game is built without --phones
# where they are missing.
PHONE_PACKAGES := pkg-config libboost-dev nlohmann-json3-dev libqrencode-dev
# The browser edition's build (make web); node and npm are checked by their
# commands (a machine may have them from elsewhere).
WEB_BUILD_PACKAGES := emscripten node-acorn
# What the tests, the fuzzers and the benchmarks need besides: the build,
# GoogleTest and libvterm, Google Benchmark, libFuzzer, the tracer and
# setpriv of the reliability tests, python3 of the question tool's check.
TEST_PACKAGES := cmake g++ clang ninja-build python3 libgtest-dev libvterm-dev libbenchmark-dev \
                 libclang-rt-14-dev strace util-linux tmux
# The phones' tests: the QR code read back from a picture of the terminal's
# cells, the keypad page in Chromium; the browser tests in Chromium too.
TEST_PACKAGES += zbar-tools python3-pil fonts-dejavu-core chromium chromium-driver python3-selenium
# What the network tests run beside the game: nginx and openssl, the
# WebSocket clients of python3 and node, the far phones' TLS, the reverse
# SSH tunnel's two ends, Caddy.
TEST_PACKAGES += nginx openssl python3-websockets node-ws libssl-dev openssh-server openssh-client caddy
# Of those, the servers the tests run with a configuration of their own,
# each PACKAGE:SERVICE: installed with the service neither started nor
# enabled, for a web server or an sshd on a developer's machine is not the
# tests' to open.
SERVICE_PACKAGES := nginx:nginx openssh-server:ssh caddy:caddy
# The one list `make deps` installs (and so `make test`).
DEB_PACKAGES := $(PHONE_PACKAGES) $(WEB_BUILD_PACKAGES) $(TEST_PACKAGES)
# The game itself needs only CMake and a C++ compiler; a Debian package also
# dpkg-shlibdeps and file. Each entry: the commands that would do, then the
# Debian package that brings the first.
GAME_TOOLS := cmake:cmake c++,g++,clang++:g++
DEB_TOOLS := $(GAME_TOOLS) dpkg-shlibdeps:dpkg-dev file:file
# The fuzzers' compiler (its libFuzzer the fuzz build's configure checks).
FUZZ_TOOLS := $(GAME_TOOLS) clang++:clang
JOBS ?= $(shell nproc)
# CMake's own makes (when there is no Ninja) need not say where they are.
MAKEFLAGS += --no-print-directory

# The browser edition: WEB_OUT is the page as it is served (and works
# offline from), WEB_BUILD holds emscripten's objects and the npm packages.
WEB_OUT ?= build-web
WEB_BUILD ?= build-wasm
WEB_PORT ?= 8069
# make serve-web WEB_HOST=0.0.0.0 serves the room's network too (plain http
# there: the game plays, but browsers keep it offline and install it only
# from localhost or https).
WEB_HOST ?= 127.0.0.1
# Debian's emscripten runs its optimizer under node, which finds Debian's
# JavaScript parser (node-acorn) only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs
# The browser tests drive Debian's python3 (python3-selenium is its module).
WEB_PYTHON ?= /usr/bin/python3


# Ninja when it is there, else CMake's default generator. A build folder
# keeps the generator it was made with, so none is named for it again.
generator = $(shell [ -f $(1)/CMakeCache.txt ] || ! command -v ninja >/dev/null 2>&1 || echo -G Ninja)

# Installs the Debian packages listed in $$missing when run as root;
# otherwise prints the one apt-get line to run and stops, or with $(2) says
# "$(2)" with that line and goes on. $(1): who needs them.
define install_missing
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" = 0 ]; then \
    echo "Installing:$$missing"; \
    policy=""; \
    if [ ! -e /usr/sbin/policy-rc.d ]; then \
      printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d && policy=yes; \
    fi; \
    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing); status=$$?; \
    [ -z "$$policy" ] || rm -f /usr/sbin/policy-rc.d; \
    for entry in $(SERVICE_PACKAGES); do \
      case " $$missing " in *" $${entry%%:*} "*) \
        ! command -v systemctl >/dev/null 2>&1 || systemctl disable --now "$${entry#*:}" >/dev/null 2>&1 || true;; \
      esac; \
    done; \
    [ "$$status" = 0 ] || exit 1; \
  elif [ -n "$(2)" ]; then \
    echo "$(2); for it run: sudo apt-get install -y$$missing"; \
  else \
    echo "$(1) need these packages. Run:"; \
    echo "  sudo apt-get install -y$$missing"; \
    exit 1; \
  fi; \
fi
endef

# Sets $$missing to the packages of the commands in $(1) (see GAME_TOOLS)
# that are missing.
define missing_tools
missing=""; \
for entry in $(1); do \
  found=""; \
  for command in $$(echo "$${entry%%:*}" | tr , ' '); do \
    command -v "$$command" >/dev/null 2>&1 && found=yes; \
  done; \
  [ -n "$$found" ] || missing="$$missing $${entry#*:}"; \
done
endef

# Adds to $$missing the Debian packages in $(1) that are not installed.
define missing_debs
for p in $(1); do \
  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
done
endef

# Adds nodejs and npm to $$missing when their commands are not there.
define missing_node
command -v node >/dev/null 2>&1 || missing="$$missing nodejs"; \
command -v npm >/dev/null 2>&1 || missing="$$missing npm"
endef

# The phone server's libraries: installed when missing and run as root;
# otherwise the game is built without --phones, which a note says.
define install_phones
missing=""; $(call missing_debs,$(PHONE_PACKAGES)); $(call install_missing,The phones,Building without --phones)
endef

.PHONY: all build game play install uninstall deb test deps game-tools deb-tools bench fuzz \
        test-asan test-fuzz fuzz-build clean web web-deps serve-web bench-web

all: build

game-tools:
	@$(call missing_tools,$(GAME_TOOLS)); $(call install_missing,The game's build tools)
	@$(call install_phones)

deb-tools:
	@$(call missing_tools,$(DEB_TOOLS)); $(call install_missing,The Debian package's tools)
	@$(call install_phones)

# The game's folder: Release, each optional part built where what it needs
# is there (AUTO), whatever the folder was configured with before.
GAME_CONFIG := -DCMAKE_BUILD_TYPE=Release -DSNM_TESTS=AUTO -DSNM_PHONES=AUTO

# Everything configured, the tests too when their packages are there.
build: game-tools
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(GAME_CONFIG) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The game alone, with its man page and changelog.
game: game-tools
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(GAME_CONFIG) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sinometer docs

# The question files are copied when missing or changed; a hall of fame or a
# saved game already in the play folder is never touched.
play: game
	@mkdir -p $(BUILD)/play
	@for f in $(QUESTIONS); do \
	  cmp -s "$$f" "$(BUILD)/play/$$(basename $$f)" || cp "$$f" "$(BUILD)/play/"; \
	done
	cd $(BUILD)/play && ../sinometer $(ARGS)

# The program in $(DESTDIR)$(PREFIX)/games, the question files in
# share/games/sinometer, the man page in share/man/man6, the README and the
# copyright in share/doc/sinometer.
install: game-tools
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(GAME_CONFIG) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sinometer docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

uninstall:
	@[ -f $(BUILD)/uninstall.cmake ] || cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(GAME_CONFIG) >/dev/null
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

# A Debian package of the game, for /usr, in $(DEB_BUILD), built with
# Debian's hardening flags.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deb-tools
	cmake -S . -B $(DEB_BUILD) $(call generator,$(DEB_BUILD)) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DSNM_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@echo "Install it with: sudo apt-get install ./$$(ls $(DEB_BUILD)/sinometer_*.deb | tail -1)"

# Every package of DEB_PACKAGES and node with npm: installed when missing
# and run as root; otherwise the one apt-get line to run.
deps:
	@missing=""; $(call missing_debs,$(DEB_PACKAGES)); $(call missing_node); \
	$(call install_missing,The tests)

# Every part is switched ON in the test builds: a configure that lacks
# something stops with one line naming the Debian packages (make deps
# installs them all) rather than leave a part untested.
TEST_PARTS := -DSNM_TESTS=ON -DSNM_PHONES=ON

# Warning-free with g++, the browser tests given the page.
test: deps
	@$(MAKE) --no-print-directory web
	cmake -S . -B $(TEST_BUILD) $(call generator,$(TEST_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNM_WERROR=ON \
	  $(TEST_PARTS) -DSNM_WEB_DIR=$(abspath $(WEB_OUT)) -DSNM_WEB_PYTHON=$(WEB_PYTHON) >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-fuzz

# The whole suite again in the sanitizer build. A sanitizer report fails the
# run even where a test did not notice it (the game under test runs in a
# pseudo-terminal, whose screen the report would only scribble on): each
# report goes to a file in $(ASAN_BUILD)/sanitizer/.
SANITIZER_LOGS = $(abspath $(ASAN_BUILD))/sanitizer
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path=$(SANITIZER_LOGS)/asan \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(SANITIZER_LOGS)/ubsan
test-asan:
	@$(call missing_tools,$(GAME_TOOLS)); $(call install_missing,The sanitizer build's tools)
	cmake -S . -B $(ASAN_BUILD) $(call generator,$(ASAN_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSNM_SANITIZE=address,undefined $(TEST_PARTS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@if [ -n "$$(ls -A $(SANITIZER_LOGS))" ]; then \
	  echo "Sanitizer reports:"; cat $(SANITIZER_LOGS)/*; exit 1; fi

# The libFuzzer programs (clang; the target fuzzers builds every one the
# build lists in fuzz/targets.txt, which fuzz/run_fuzzers.sh runs).
fuzz-build:
	@$(call missing_tools,$(FUZZ_TOOLS)); $(call install_missing,The fuzzers)
	cmake -S . -B $(FUZZ_BUILD) $(call generator,$(FUZZ_BUILD)) -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNM_SANITIZE=address,undefined -DSNM_FUZZ=ON $(TEST_PARTS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

test-fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(TEST_FUZZ_SECONDS)

fuzz: deps
	@$(MAKE) --no-print-directory fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks: fire and screen model in process, then the program itself
# in a pseudo-terminal, then the phones over loopback. Not part of `make
# test`: they print figures and assert nothing.
bench: deps
	cmake -S . -B $(BENCH_BUILD) $(call generator,$(BENCH_BUILD)) -DCMAKE_BUILD_TYPE=Release -DSNM_BENCH=ON \
	  -DSNM_TESTS=OFF -DSNM_PHONES=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target snm_bench pty_bench phones_bench
	$(BENCH_BUILD)/bench/snm_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true
	$(BENCH_BUILD)/bench/pty_bench
	$(BENCH_BUILD)/bench/phones_bench

# The page: xterm.js from web/package-lock.json (npm ci, again only when the
# lock changes), the game built by emscripten, all assembled in $(WEB_OUT).
$(WEB_BUILD)/npm/node_modules/.installed: web/package.json web/package-lock.json
	@mkdir -p $(WEB_BUILD)/npm
	cp web/package.json web/package-lock.json $(WEB_BUILD)/npm/
	cd $(WEB_BUILD)/npm && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# CMake, emscripten with node-acorn, node and npm: installed when missing
# and run as root, as deps does.
web-deps:
	@$(call missing_tools,$(GAME_TOOLS)); $(call missing_debs,$(WEB_BUILD_PACKAGES)); $(call missing_node); \
	$(call install_missing,make web and its tests)

web: web-deps
	@$(MAKE) $(WEB_BUILD)/npm/node_modules/.installed
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD)/cmake $(call generator,$(WEB_BUILD)/cmake) \
	  -DCMAKE_BUILD_TYPE=Release -DSNM_TESTS=OFF \
	  -DSNM_WERROR=ON -DSNM_WEB_OUTPUT=$(abspath $(WEB_OUT)) \
	  -DSNM_NODE_MODULES=$(abspath $(WEB_BUILD))/npm/node_modules >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD)/cmake -j $(JOBS)

# The browser edition's figures in headless Chromium; printed, not asserted.
bench-web: deps
	@$(MAKE) --no-print-directory web
	SNM_WEB_DIR=$(abspath $(WEB_OUT)) $(WEB_PYTHON) bench/web_bench.py

serve-web: web
	@echo "The Sinometer is at http://$(WEB_HOST):$(WEB_PORT)/ (Ctrl-C stops the server)"
	python3 -m http.server --bind $(WEB_HOST) --directory $(WEB_OUT) $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(WEB_OUT) $(WEB_BUILD)
