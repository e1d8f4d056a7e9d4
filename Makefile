# Every target installs its own dependency set (as root; see .ci/deps),
# configures and builds. On a machine without make, ./hx.sh TARGET installs
# make first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CONFIGURE   = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

# The build's own recursive makes print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: deps run test asan tsan gui bench fuzz deb win win-qt clean

# Every dependency set at once.
deps:
	@bash .ci/deps all

# Counts the bundled example log (a copy in the build folder) and prints its
# report. Builds the two programs and nothing else.
run:
	@bash .ci/deps run
	@$(CONFIGURE) -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target hxchart hxwin
	@mkdir -p $(BUILD)/run
	@cp examples/contest.ALL $(BUILD)/run/contest.ALL
	@$(BUILD)/hxchart $(BUILD)/run/contest.ALL
	@cat $(BUILD)/run/contest.hx

test:
	@bash .ci/deps test
	@$(CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@bash .ci/deps test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DHX_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# The tests of runs on several threads (batches with --jobs, a large log
# counted in halves) under ThreadSanitizer.
tsan:
	@bash .ci/deps test
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHX_TSAN=ON -DHX_GUI=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target cli_tests breakdown_tests
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '^(Batch|Hxchart|Differential)'

gui:
	@bash .ci/deps run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target hxwin

bench:
	@bash .ci/deps bench
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target hxbench_gen
	@bash bench/run_bench.sh $(BUILD)

# Runs every fuzz target for FUZZ_SECONDS seconds each.
fuzz:
	@bash .ci/deps fuzz
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DHX_FUZZ=ON -DHX_GUI=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@bash fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian packages (hxchart, and hxwin on top of it), built with Debian's
# hardening flags, then checked by lintian (fails on an error; warnings and
# notes are printed).
deb:
	@bash .ci/deps deb
	@CXXFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
	 LDFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
	 cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@cd $(DEB_BUILD) && cpack -G DEB >/dev/null
	@ls $(DEB_BUILD)/package/*.deb
	@if dpkg-deb -f $(DEB_BUILD)/package/hxchart_*.deb Maintainer | grep -q '<'; then extra=; else \
	   echo "note: the packages name no maintainer address; set DEBFULLNAME and DEBEMAIL (or HX_MAINTAINER) to give yours." \
	        "lintian's complaints about the missing address are left out."; \
	   extra=--suppress-tags=malformed-contact,syntax-error-in-debian-changelog; fi; \
	 lintian --fail-on error --display-info $$extra $(DEB_BUILD)/package/*.deb

# HX for 64-bit Windows, built with MinGW-w64: hxchart.exe (and hxwin.exe when
# the Qt for Windows cache exists, see win-qt), the tests under wine, and
# $(WIN_BUILD)/hx-VERSION-win64.zip.
win:
	@bash .ci/deps win
	@bash windows/make-win.sh $(WIN_BUILD) $(JOBS)

# The Qt for Windows cache that hxwin.exe is built on, from Debian's sources
# (20-40 minutes once per machine; nothing when it is there).
win-qt:
	@bash .ci/deps win
	@JOBS=$(JOBS) nice -n 19 bash windows/build-qt-mingw.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(WIN_BUILD)
