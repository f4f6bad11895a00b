# Set-up, build, play and test in one command each. Missing Debian packages are
# installed with apt-get (through sudo when not root) only when they are missing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

PKGS_PC := sdl2 SDL2_ttf SDL2_mixer SDL2_image fontconfig
DEB_PKGS := build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev \
            libsdl2-image-dev libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev libcli11-dev \
            libgtest-dev libgmock-dev libbenchmark-dev

.PHONY: all deps build play test bench clean sanitize install uninstall check-install deb check-deb check-deb-chroot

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
	rm -rf $(BUILD) build-asan build-deb

# Installing: `make install PREFIX=/usr/local DESTDIR=` (the installed program finds its
# levels relative to itself, so the prefix is chosen at install time, not at build time).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what `make install` with the same PREFIX and DESTDIR put there.
uninstall:
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	(cd "$$stage" && find . -type f -o -type l) | while IFS= read -r f; do \
	  target="$(DESTDIR)$${f#.}"; [ -e "$$target" ] || [ -L "$$target" ] || continue; \
	  echo "rm $$target"; rm -f -- "$$target"; \
	done; \
	for d in "$(DESTDIR)$(PREFIX)/share/hexfuse" "$(DESTDIR)$(PREFIX)/share/doc/hexfuse"; do \
	  [ -d "$$d" ] && find "$$d" -depth -type d -empty -delete; true; \
	done

# The validators and the completion library are needed by check-install only.
CHECK_DEB_PKGS := desktop-file-utils appstream bash-completion man-db
check-install: build
	@missing=0; \
	command -v desktop-file-validate >/dev/null 2>&1 || missing=1; \
	command -v appstreamcli >/dev/null 2>&1 || missing=1; \
	command -v man >/dev/null 2>&1 || missing=1; \
	[ -f /usr/share/bash-completion/bash_completion ] || missing=1; \
	if [ $$missing = 1 ]; then \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $(CHECK_DEB_PKGS); \
	fi
	dist/check-install.sh $(BUILD)

# The Debian package, built with Debian's compiler and linker flags in its own folder.
deb: deps
	@command -v dpkg-shlibdeps >/dev/null 2>&1 || { \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq dpkg-dev; }
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_BINDIR=games \
	  -DHEXFUSE_BUILD_TESTS=OFF -DHEXFUSE_BUILD_BENCH=OFF
	cmake --build build-deb -j$(JOBS)
	rm -f build-deb/hexfuse_*.deb
	cd build-deb && cpack -G DEB

check-deb: deb
	@command -v lintian >/dev/null 2>&1 || { \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq lintian; }
	dpkg-deb --info build-deb/hexfuse_*.deb
	dpkg-deb --contents build-deb/hexfuse_*.deb
	lintian --fail-on error,warning build-deb/hexfuse_*.deb

# Installs the package with apt in a fresh Debian 12 chroot (root and debootstrap needed).
check-deb-chroot: deb
	@command -v debootstrap >/dev/null 2>&1 || { \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq debootstrap; }
	dist/check-deb-chroot.sh build-deb/hexfuse_*.deb
