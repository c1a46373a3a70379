# make run  - install what is missing, build and start Tessellon
# make test - install what is missing, build and run every test
BUILD_DIR ?= build/release
TWITCH_CLIENT_ID ?=

.PHONY: run test build bench

run: build
	$(BUILD_DIR)/bin/tessellon

build:
	scripts/install-deps.sh run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSELLON_AUTOMATION=OFF \
	  $(if $(TWITCH_CLIENT_ID),-DTWITCH_CLIENT_ID=$(TWITCH_CLIENT_ID))
	cmake --build $(BUILD_DIR) -j $$(nproc)

test:
	scripts/install-deps.sh
	scripts/run-tests.sh

bench:
	scripts/install-deps.sh
	bench/run
