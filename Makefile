# The one way in. Each target does its own set-up on a fresh machine.
.PHONY: all deps configure build run test bench fuzz install clean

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

test: build
	QT_QPA_PLATFORM=offscreen ctest --preset $(PRESET)

clean:
	rm -rf build build-debug build-sanitize
