# Set-up, build, play and test in one command each. Missing Debian packages are
# installed with apt-get (through sudo when not root) only when they are missing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

PKGS_PC := sdl2 freetype2 fontconfig libpng
DEB_PKGS := build-essential cmake pkg-config libsdl2-dev libfreetype-dev libpng-dev \
            libfontconfig-dev fonts-dejavu-core nlohmann-json3-dev libcli11-dev \
            libgtest-dev libgmock-dev libbenchmark-dev

.PHONY: all deps build play test bench clean sanitize install uninstall check-install deb check-deb check-deb-chroot
.PHONY: monkey crash-test fuzz fuzz-deps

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

# Exit code 4: no display; the program has said so in one line, make adds nothing.
play: build
	@./$(BUILD)/hexfuse $(ARGS); code=$$?; [ $$code = 4 ] || exit $$code

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

ASAN_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DHEXFUSE_SANITIZE=ON
# Every test under AddressSanitizer and UBSan, the monkey among them with a short run.
sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(ASAN_FLAGS)"

# The long monkey: every scene, MONKEY_FRAMES frames each, under the sanitizers.
MONKEY_FRAMES ?= 100000
MONKEY_SEED ?= 1
monkey:
	$(MAKE) build BUILD=build-asan CMAKE_FLAGS="$(ASAN_FLAGS)"
	HEXFUSE_MONKEY_FRAMES=$(MONKEY_FRAMES) HEXFUSE_MONKEY_SEED=$(MONKEY_SEED) ./build-asan/test_monkey

# The crash test: the built-in player killed with SIGKILL CRASH_KILLS times on one data folder.
CRASH_KILLS ?= 200
CRASH_SEED ?= 1
crash-test: build
	HEXFUSE_CRASH_KILLS=$(CRASH_KILLS) HEXFUSE_CRASH_SEED=$(CRASH_SEED) \
	  ./$(BUILD)/test_app --gtest_filter='CrashTest.*'

# ---- Fuzzing (libFuzzer; needs clang, installed here only for this target) ----------------
# `make fuzz` runs each target FUZZ_SECONDS (default 60) from the seed corpora; a finding
# stops the run with the input saved as build-fuzz/crash-*. FUZZ_SECONDS=600 for a long run.
FUZZ_SECONDS ?= 60
FUZZ_PKGS := clang libclang-rt-dev
FUZZ_TARGETS := fuzz_level fuzz_prefs fuzz_record

fuzz-deps:
	@if ! command -v clang++ >/dev/null 2>&1 || \
	   [ ! -f "$$(clang++ -print-resource-dir 2>/dev/null)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then \
	  echo "Installing missing packages: $(FUZZ_PKGS)"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $(FUZZ_PKGS); \
	fi

fuzz: deps fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHEXFUSE_FUZZ=ON -DHEXFUSE_BUILD_TESTS=OFF -DHEXFUSE_BUILD_BENCH=OFF
	cmake --build build-fuzz -j$(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p build-fuzz/corpus/level build-fuzz/corpus/prefs build-fuzz/corpus/record
	for f in assets/Levels/*; do cp "$$f" "build-fuzz/corpus/level/shipped-$$(basename $$f)"; done
	cp fuzz/seeds/level/* build-fuzz/corpus/level/
	cp fuzz/seeds/prefs/* build-fuzz/corpus/prefs/
	cp fuzz/seeds/record/* build-fuzz/corpus/record/
	cd build-fuzz && ./fuzz_level -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -malloc_limit_mb=16 \
	  -print_final_stats=1 corpus/level
	cd build-fuzz && ./fuzz_prefs -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -malloc_limit_mb=64 \
	  -print_final_stats=1 corpus/prefs
	cd build-fuzz && ./fuzz_record -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -malloc_limit_mb=64 \
	  -print_final_stats=1 corpus/record

clean:
	rm -rf $(BUILD) build-asan build-deb build-fuzz

# The browser build: make web, serve-web, web-check (tools/web/web.mk).
include tools/web/web.mk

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
