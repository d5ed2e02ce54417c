# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
RUN_DIR ?= $(CURDIR)/run

.PHONY: deps configure build test test-asan run bench clean fuzz stress format lint

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test runs twice in its process, in shuffled order: state a test leaves
# behind (a static, a global) shows up as a failure of its second run.
GTEST_ORDER = GTEST_REPEAT=2 GTEST_SHUFFLE=1

test: build
	$(GTEST_ORDER) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target of tests/fuzz for FUZZ_SECONDS (clang, in build-fuzz/).
FUZZ_SECONDS ?= 300
fuzz: deps
	JOBS=$(JOBS) ./scripts/run-fuzz $(FUZZ_SECONDS)

# Kill matrix (KILLS per job), soak (SOAK_SECONDS) and the service under slow clients;
# `make test` runs a short variant (ctest stress.short).
stress: build
	python3 tests/stress/stress_test.py --batch $(BUILD)/tools/batch/quillary-batch \
	  --service $(BUILD)/tools/material-service/quillary-material-service \
	  --catalogue tools/material-service/demo-catalogue

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLARY_SANITIZE=ON -DQUILLARY_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	$(GTEST_ORDER) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

run: build
	./scripts/run-demo $(BUILD) $(RUN_DIR)

bench: build
	./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz

# The house style (.clang-format) applied to every source file; twice, because
# clang-format 14 settles some aligned tables only on its second pass. `make test`
# checks the style (ctest style.format).
format:
	git ls-files '*.cpp' '*.hpp' ':!tests/layering/violation' | xargs clang-format -i
	git ls-files '*.cpp' '*.hpp' ':!tests/layering/violation' | xargs clang-format -i

# clang-tidy with the checks of .clang-tidy over the programs' sources.
lint: configure
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '$(CURDIR)/(src|tools)/.*\.cpp$$'
