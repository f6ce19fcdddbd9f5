# The two commands: `make play` builds and starts the game in build/play,
# `make test` installs what the tests need, builds and runs every test.
BUILD ?= build
QUESTIONS := $(wildcard questions/*.tes)
DEB_PACKAGES := cmake g++ clang ninja-build pkg-config libgtest-dev libvterm-dev \
                libbenchmark-dev libclang-rt-14-dev strace util-linux tmux
JOBS ?= $(shell nproc)

.PHONY: all build play test deps bench fuzz clean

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

clean:
	rm -rf $(BUILD)
