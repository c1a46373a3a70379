# make run  - install what is missing, build and start Tessellon: with TWITCH_CLIENT_ID=<your client id> the real
#             app, without it the demo (make demo)
# make demo - build the demo (the app on a local stand-in for Twitch, in its own build directory) and start it
# make test - install what is missing, build and run every test
BUILD_DIR ?= build/release
DEMO_BUILD_DIR ?= build/demo
TWITCH_CLIENT_ID ?=

.PHONY: run run-app demo demo-build test build bench

run: $(if $(TWITCH_CLIENT_ID),run-app,demo)

run-app: build
	$(BUILD_DIR)/bin/tessellon

build:
	scripts/install-deps.sh run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSELLON_AUTOMATION=OFF \
	  $(if $(TWITCH_CLIENT_ID),-DTWITCH_CLIENT_ID=$(TWITCH_CLIENT_ID))
	cmake --build $(BUILD_DIR) -j $$(nproc)

demo: demo-build
	scripts/run-demo.sh $(DEMO_BUILD_DIR)

demo-build:
	scripts/install-deps.sh demo
	cmake -S . -B $(DEMO_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSELLON_AUTOMATION=OFF \
	  -DTESSELLON_DEMO=ON
	cmake --build $(DEMO_BUILD_DIR) -j $$(nproc)

test:
	scripts/install-deps.sh
	scripts/run-tests.sh

bench:
	scripts/install-deps.sh
	bench/run
