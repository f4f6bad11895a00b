# Set-up, build, play and test in one command each. Missing Debian packages are
# installed with apt-get (through sudo when not root) only when they are missing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

PKGS_PC := sdl2 SDL2_ttf SDL2_mixer SDL2_image fontconfig
DEB_PKGS := build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev \
            libsdl2-image-dev libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev libcli11-dev \
            libgtest-dev libgmock-dev libbenchmark-dev

.PHONY: all deps build play test bench clean sanitize

all: build

deps:
	@missing=0; \
	command -v cmake >/dev/null 2>&1 || missing=1; \
	command -v g++ >/dev/null 2>&1 || missing=1; \
	command -v pkg-config >/dev/null 2>&1 || missing=1; \
	if [ $$missing = 0 ]; then \
	  for p in $(PKGS_PC); do pkg-config --exists $$p || missing=1; done; \
	  [ -f /usr/include/nlohmann/json.hpp ] || missing=1; \
	  [ -f /usr/include/CLI/CLI.hpp ] || missing=1; \
	  [ -d /usr/include/gtest ] || missing=1; \
	  [ -d /usr/include/benchmark ] || missing=1; \
	  [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || missing=1; \
	fi; \
	if [ $$missing = 1 ]; then \
	  echo "Installing missing packages: $(DEB_PKGS)"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $(DEB_PKGS); \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

play: build
	./$(BUILD)/hexfuse $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DHEXFUSE_SANITIZE=ON"

clean:
	rm -rf $(BUILD) build-asan
