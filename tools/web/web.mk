# The browser build (included by the Makefile).
#   make web          the site in build-web/site/ (installs what is missing, builds the libraries
#                     once into build-web/deps/, then the game)
#   make serve-web    serves it on 127.0.0.1:8080 (WEB_HOST=0.0.0.0 for a phone on the network)
#   make web-check    plays it in Debian's headless chromium as a phone and a tablet
#                     (WEB_ADS=off|nofill|flaky|sandbox; screenshots in build-web/shots/)
#   make web-clean    removes build-web/
# Reaches only Debian's archive (packages and, through a private apt state made from the
# machine's own apt sources, source packages) and, for web-check, the npm registry.
WEB_BUILD ?= build-web
WEB_HOST ?= 127.0.0.1
WEB_PORT ?= 8080
WEB_ADS ?= sandbox
WEB_JOBS ?= $(JOBS)
WEB_TOOLS := tools/web
WEB_DEPS := $(WEB_BUILD)/deps
WEB_GAME := $(WEB_BUILD)/game
WEB_SITE := $(WEB_BUILD)/site
# Debian's emscripten and the tools the build uses; chromium for the checks.
WEB_DEBS := emscripten binaryen cmake make pkg-config fonts-dejavu-core fonttools \
            nlohmann-json3-dev libcli11-dev
WEB_CHECK_DEBS := chromium $(if $(shell command -v npm 2>/dev/null),,npm)
PUPPETEER_VERSION := 24.43.1
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: web web-tools web-libs web-game serve-web web-check web-check-tools web-clean

# What is missing of $(1), installed (as root, or through sudo).
define web_install
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then echo "Installing missing packages:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; fi
endef

web-tools:
	$(call web_install,$(WEB_DEBS))

# The libraries, once: Debian's sources, built with emscripten into $(WEB_DEPS)/prefix.
$(WEB_DEPS)/src/.done: | web-tools
	@s=$$(date +%s); $(WEB_TOOLS)/fetch_sources.sh $(WEB_DEPS)/src && touch $@ && \
	echo "web: sources in $$(( $$(date +%s) - s )) s"
$(WEB_DEPS)/prefix/.done: $(WEB_DEPS)/src/.done $(WEB_TOOLS)/build_libs.sh
	@s=$$(date +%s); $(WEB_TOOLS)/build_libs.sh $(WEB_DEPS)/src $(WEB_DEPS)/prefix $(WEB_DEPS)/build \
	  $(WEB_JOBS) && touch $@ && echo "web: libraries in $$(( $$(date +%s) - s )) s"
web-libs: $(WEB_DEPS)/prefix/.done

# The game, built again each time (cmake rebuilds only what changed).
web-game: web-libs
	@s=$$(date +%s); \
	if [ ! -f $(WEB_GAME)/CMakeCache.txt ]; then \
	  PKG_CONFIG_LIBDIR=$(abspath $(WEB_DEPS)/prefix/lib/pkgconfig) emcmake cmake -S . -B $(WEB_GAME) \
	    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=$(abspath $(WEB_DEPS)/prefix) \
	    -DCMAKE_FIND_ROOT_PATH=$(abspath $(WEB_DEPS)/prefix) > $(WEB_BUILD)/configure.log 2>&1 || \
	    { tail -30 $(WEB_BUILD)/configure.log; exit 1; }; \
	fi; \
	cmake --build $(WEB_GAME) -j$(WEB_JOBS) --target hexfuse > $(WEB_BUILD)/build.log 2>&1 || \
	  { grep -E -A3 'error|warning:' $(WEB_BUILD)/build.log | head -40; exit 1; }; \
	echo "web: game in $$(( $$(date +%s) - s )) s"

# The site: the page and the icons from the native icon tool (built first, in $(BUILD)).
web: web-game
	@$(MAKE) --no-print-directory deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > /dev/null && \
	  cmake --build $(BUILD) -j$(JOBS) --target hexfuse_icons > /dev/null
	@$(WEB_TOOLS)/make_site.sh $(WEB_GAME) $(BUILD)/hexfuse_icons $(WEB_SITE)
	@cd $(WEB_SITE) && for f in index.html hexfuse.js hexfuse.wasm hexfuse.data; do \
	  printf '  %-14s %8d bytes, %8d gzipped\n' $$f $$(stat -c %s $$f) $$(gzip -9c $$f | wc -c); done

serve-web: web
	node $(WEB_TOOLS)/serve.mjs $(WEB_SITE) --host $(WEB_HOST) --port $(WEB_PORT)

# puppeteer-core from npm (its own browser download is never used: Debian's chromium is).
web-check-tools:
	$(call web_install,$(WEB_CHECK_DEBS))
	@mkdir -p $(WEB_BUILD)/check
	@[ -f $(WEB_BUILD)/check/node_modules/puppeteer-core/package.json ] && \
	  grep -q '"version": "$(PUPPETEER_VERSION)"' $(WEB_BUILD)/check/node_modules/puppeteer-core/package.json || \
	  (cd $(WEB_BUILD)/check && { [ -f package.json ] || echo '{"private": true}' > package.json; } && \
	   PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --silent puppeteer-core@$(PUPPETEER_VERSION))

web-check: web web-check-tools
	node $(WEB_TOOLS)/web_check.mjs --site $(WEB_SITE) --shots $(WEB_BUILD)/shots \
	  --modules $(WEB_BUILD)/check --ads $(WEB_ADS)

web-clean:
	rm -rf $(WEB_BUILD)
