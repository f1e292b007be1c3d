# make run    installs what is missing, builds, and serves the demo work space on port 2222
#             with the administration pages on http://127.0.0.1:8080/admin/admin.cgi
# make test   installs what is missing, builds, and runs every test
# make build  builds into build/
# make test-sanitize  the same tests built with AddressSanitizer and UBSan (build-sanitize/)
# make fuzz   installs clang and libFuzzer when missing, builds the fuzz targets
#             (build-fuzz/) and runs each for FUZZ_SECONDS (default 30)

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
RUN_DIR := run

.PHONY: all deps configure build run test test-sanitize fuzz clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

run: configure
	@cmake --build build -j $(JOBS) --target NalotalkService admin party group annals
	@if [ ! -d $(RUN_DIR)/WorkSpace ]; then \
	  mkdir -p $(RUN_DIR) && cp -r WorkSpace $(RUN_DIR)/WorkSpace && \
	  echo "Copied the demo work space to $(RUN_DIR)/WorkSpace"; fi
	scripts/run-demo.sh $(RUN_DIR)/WorkSpace build

test: build
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS)

fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B build-fuzz -DNALO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
