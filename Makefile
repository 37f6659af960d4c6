# Thin front for CMake. `make demo` needs only make, cmake and g++;
# `make test` installs what the tests need (as root, from Debian's packages).

BUILD      ?= build
DEMO_BUILD ?= build-demo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Every name here is a package of both Debian 12 and Debian 13, on every
# architecture they release; libclang-rt-dev follows the release's clang.
TEST_PACKAGES = libgtest-dev libvterm-dev faketime libfaketime pkg-config clang libclang-rt-dev
# The install test reads the man page with man-db and groff; the launch
# tests run the door behind socat and in a tmux pane.
TEST_PACKAGES += man-db groff-base socat tmux
PREFIX     ?= /usr/local
# make test runs the sanitized build too unless SANITIZED=no.
SANITIZED  ?= yes

.PHONY: all demo test test-sanitized test-deps test-chroot bench fuzz install uninstall clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# The demo runs in a copy of examples/demo, so the pages it counts and logs
# stay out of the source tree.
demo:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDREL_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j$(JOBS) --target tindrel
	mkdir -p $(DEMO_BUILD)/demo
	cp -R examples/demo/. $(DEMO_BUILD)/demo/
	cd $(DEMO_BUILD)/demo && ../tindrel

test-deps:
	@missing=""; for p in $(TEST_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "make test needs these Debian packages:$$missing"; \
	    echo "install them (sudo apt-get install$$missing) or run make test as root"; exit 1; \
	  fi; \
	fi

test: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
ifeq ($(SANITIZED),yes)
	$(MAKE) test-sanitized
endif

# --- sanitized tests ---------------------------------------------------------
# The unit and end-to-end tests once more, on a door built with the address
# and undefined-behaviour sanitizers; any report they make fails its test.
# clang builds it (GCC's bounds warnings misfire on sanitized code; clang's
# warning for a literal split in two, as tests do after a \x escape, is left
# to the first build). The door under libfaketime has the preload ahead of
# the sanitizer's runtime, which is harmless there, so that check is off.
# The allocator's timed release to the system is off too: it reads the
# clock from inside malloc, and under libfaketime that read allocates again
# and the door deadlocks before main.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SANITIZE_WARNINGS = -Wno-error=string-concatenation
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test-sanitized: test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE) $(SANITIZE_WARNINGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)
# -----------------------------------------------------------------------------

# make test in a freshly bootstrapped Debian of RELEASE and ARCH (as root):
# the committed tree (HEAD) is copied in, the chroot goes under
# build-chroot/ and away afterwards unless KEEP=yes. SANITIZED defaults to no
# there. .ci/test-chroot says more.
RELEASE ?= bookworm
ARCH    ?= $(shell dpkg --print-architecture)
test-chroot:
	SANITIZED=$(if $(filter command line environment,$(origin SANITIZED)),$(SANITIZED),no) \
	  JOBS=$(JOBS) KEEP=$(KEEP) bash .ci/test-chroot $(RELEASE) $(ARCH)

bench: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)
	cmake --build $(BUILD) --target bench_all

fuzz: test-deps
	sh fuzz/run_all.sh 60

# The binary, tindrel(1) and the examples, through CMake's install rules
# (cmake --install does the same); $(BUILD)/install_manifest.txt lists every
# file installed (without DESTDIR), and make uninstall removes them.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target tindrel
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | tr '\n' '\0' | xargs -0 rm -f --
	rm -f $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD) $(DEMO_BUILD) $(ASAN_BUILD)
