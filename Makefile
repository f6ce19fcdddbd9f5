# The two commands: `make play` builds and starts the game in build/play,
# `make test` installs what the tests need, builds and runs every test.
# `make bench` builds the benchmarks in build-bench (Release) and runs them.
BUILD ?= build
BENCH_BUILD ?= build-bench
# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= $(BUILD)-asan
# The libFuzzer targets (clang): `make fuzz` runs each FUZZ_SECONDS, `make
# test` each TEST_FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 10
QUESTIONS := $(wildcard questions/*.tes)
DEB_PACKAGES := cmake g++ clang ninja-build pkg-config libgtest-dev libvterm-dev \
                libbenchmark-dev libclang-rt-14-dev strace util-linux tmux
JOBS ?= $(shell nproc)

.PHONY: all build play test deps bench fuzz test-asan test-fuzz fuzz-build clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The question files are copied when missing or changed; a hall of fame or a
# saved game already in the play folder is never touched.
play: build
	@mkdir -p $(BUILD)/play
	@for f in $(QUESTIONS); do \
	  cmp -s "$$f" "$(BUILD)/play/$$(basename $$f)" || cp "$$f" "$(BUILD)/play/"; \
	done
	cd $(BUILD)/play && ../sinometer $(ARGS)

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) || exit 1; \
	  else \
	    echo "The tests need these packages. Run:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

test: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNM_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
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
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSNM_SANITIZE=address,undefined >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@if [ -n "$$(ls -A $(SANITIZER_LOGS))" ]; then \
	  echo "Sanitizer reports:"; cat $(SANITIZER_LOGS)/*; exit 1; fi

# The fuzz targets need clang with libFuzzer; without it they are skipped
# with a note (their saved inputs are still replayed by ctest above).
LIBFUZZER_PROBE = echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSNM_SANITIZE=address,undefined -DSNM_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_question_reader fuzz_halloffame \
	  fuzz_savegame fuzz_input_decoder fuzz_terminal_writer

test-fuzz:
	@if $(LIBFUZZER_PROBE); then \
	  $(MAKE) --no-print-directory fuzz-build && fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(TEST_FUZZ_SECONDS); \
	else \
	  echo "Skipping the fuzz runs: clang++ with libFuzzer (libclang-rt-14-dev) is missing."; \
	fi

fuzz: deps
	@$(MAKE) --no-print-directory fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks: fire and screen model in process, then the program itself
# in a pseudo-terminal. Not part of `make test`: they print figures and
# assert nothing.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNM_BENCH=ON -DSNM_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target snm_bench pty_bench
	$(BENCH_BUILD)/bench/snm_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true
	$(BENCH_BUILD)/bench/pty_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
