# The two commands of the README: `make run` and `make test`. `make bench` runs the benchmarks, `make package`
# builds the Debian package build/ambertrove_VERSION_ARCH.deb.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps configure build test bench run package clean format

deps:
	@bash scripts/install-deps.sh

# The test hooks are set each time, both ways: the package and the tests share the build folder, and a
# value left in its cache must never give the package the hooks nor take them from the tests.
define configure_build
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBERTROVE_TEST_HOOKS=$(1) >/dev/null
	@# moc's step does not notice sources added since the last build (CMake 3.25 with Ninja): let it look
	@# again, which costs little when nothing changed.
	@rm -f $(BUILD_DIR)/*/*_autogen/timestamp
endef

configure: deps
	$(call configure_build,ON)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash bench/run-all.sh $(BUILD_DIR)

run: build
	@$(BUILD_DIR)/Ambertrove/ambertrove $(ARGS)

# Only the program is built, without the test hooks: the package holds nothing else. The tools that make a
# package are installed here, not for `make run` or `make test`.
package: deps
	$(call configure_build,OFF)
	@bash scripts/install-deps.sh --package
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ambertrove
	@cd $(BUILD_DIR) && cpack -G DEB

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
