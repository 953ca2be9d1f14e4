# The one way in. Each target does its own set-up on a fresh machine.
.PHONY: all deps configure build run test bench fuzz install uninstall deb format clean

PRESET ?= default
BUILD_DIR := build

all: build

deps:
	@scripts/ensure-deps

configure: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Run the viewer under Xvfb, for example:"; \
	  echo "  xvfb-run -s '-screen 0 1280x1024x24' $(BUILD_DIR)/bin/Pelorim"; \
	  exit 1; \
	fi
	$(BUILD_DIR)/bin/Pelorim

# As many tests at once as the machine has cores, unless CTEST_PARALLEL_LEVEL
# says otherwise; the build is ninja's, which does the same.
test: build
	QT_QPA_PLATFORM=offscreen CTEST_PARALLEL_LEVEL=$${CTEST_PARALLEL_LEVEL:-$$(nproc)} ctest --preset $(PRESET)

FUZZ_SECONDS ?= 300
SANITIZE_DIR := build-sanitize
# What a run learns is kept outside the tree, so that neither `make clean` nor a
# fresh clone loses it and the next run starts where the last one stopped.
FUZZ_CORPUS_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/pelorim/fuzz-corpus

# Each fuzz target (all of them, or those named in FUZZ_TARGETS, e.g.
# FUZZ_TARGETS="emf_fuzz ico_fuzz") runs FUZZ_SECONDS on one core, over its
# grown corpus in FUZZ_CORPUS_DIR/<name> and the seeds in fuzz/corpus/<name>;
# new inputs go to the grown corpus, crashes to $(SANITIZE_DIR)/fuzz-artifacts.
fuzz: deps
	@test -f $(SANITIZE_DIR)/build.ninja || cmake --preset sanitize
	cmake --build --preset sanitize --target fuzz_targets
	@mkdir -p $(SANITIZE_DIR)/fuzz-artifacts
	@targets="$(FUZZ_TARGETS)"; [ -n "$$targets" ] || targets=$$(cd $(SANITIZE_DIR)/bin && ls *_fuzz); \
	for target in $$targets; do \
	  name=$$(basename $$target _fuzz); \
	  mkdir -p $(FUZZ_CORPUS_DIR)/$$name; \
	  echo "== $$name: $(FUZZ_SECONDS) s, corpus $(FUZZ_CORPUS_DIR)/$$name"; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan_suppressions.txt \
	  $(SANITIZE_DIR)/bin/$$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -max_len=65536 \
	    -artifact_prefix=$(SANITIZE_DIR)/fuzz-artifacts/$$name- \
	    $(FUZZ_CORPUS_DIR)/$$name fuzz/corpus/$$name || exit 1; \
	done

# Every benchmark program, its JSON merged into build/bench.json, then one line
# per ours/peer pair with the ratio.
bench: build
	@rm -f $(BUILD_DIR)/bench-*.json
	@set -e; for program in $(BUILD_DIR)/bin/*_bench; do \
	  [ -x "$$program" ] || continue; \
	  "$$program" --benchmark_out=$(BUILD_DIR)/bench-$$(basename $$program).json --benchmark_out_format=json; \
	done
	@python3 scripts/bench-report --merge $(BUILD_DIR)/bench.json $(BUILD_DIR)/bench-*.json

PREFIX ?= /usr/local

# The desktop's MIME cache learns of the new entry where the tool exists; a
# staged install (DESTDIR) leaves that to the package's own triggers.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ]; then \
	  if command -v update-desktop-database >/dev/null 2>&1; then \
	    update-desktop-database -q $(PREFIX)/share/applications || true; fi; \
	fi

# Removes what `make install` puts at this PREFIX (and DESTDIR).
uninstall: build
	scripts/uninstall $(BUILD_DIR) $(PREFIX)

# The Debian package, built from a copy of the tree and checked by lintian;
# it lands in build/deb/.
deb:
	@scripts/ensure-deps debian-packages.txt debian-packaging.txt
	scripts/build-deb

# Lays out every C++ file of the project with the root .clang-format.
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-debug build-sanitize
