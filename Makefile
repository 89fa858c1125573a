# The two commands of the README: `make run` and `make test`. `make bench` runs the benchmarks, `make package`
# builds the Debian package build/package/ambertrove_VERSION_ARCH.deb.
BUILD_DIR ?= build
# The package is built in a folder of its own, so that `make test` and `make package` in turn each rebuild
# only what changed since their own last build.
PACKAGE_DIR ?= $(BUILD_DIR)/package
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps configure build test bench run package clean format

deps:
	@bash scripts/install-deps.sh

# The test hooks are set each time: a value left in the cache by a configure by hand must never take them
# from the tests.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBERTROVE_TEST_HOOKS=ON >/dev/null
	@# moc's step does not notice sources added since the last build (CMake 3.25 with Ninja): let it look
	@# again, which costs little when nothing changed.
	@rm -f $(BUILD_DIR)/*/*_autogen/timestamp

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash bench/run-all.sh $(BUILD_DIR)

run: build
	@$(BUILD_DIR)/Ambertrove/ambertrove $(ARGS)

# Only the program is built, without the test hooks: the package holds nothing else. The tools that make a
# package are installed here, not for `make run` or `make test`. The script says what it does at each step.
package: deps
	@bash scripts/install-deps.sh --package
	@bash scripts/build-package.sh $(PACKAGE_DIR) $(JOBS)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(PACKAGE_DIR)
