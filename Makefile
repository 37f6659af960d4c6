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
# The notifier's receivers: a notification daemon on a virtual display with
# a session bus, an SMTP server fed through msmtp, an MQTT broker and its
# clients, curl for the HTTP push (the server is Python's own).
TEST_PACKAGES += xvfb xauth dbus-daemon dunst libnotify-bin python3-aiosmtpd msmtp
TEST_PACKAGES += mosquitto mosquitto-clients curl
# The telnet clients the door is tried against as a telnet server.
TEST_PACKAGES += inetutils-telnet busybox putty-tools
# The package test builds the .deb as Debian does and lints it; the install
# test checks the door server's units with systemd-analyze, and the
# README's logrotate example is run by logrotate.
TEST_PACKAGES += build-essential dpkg-dev debhelper lintian systemd logrotate
PREFIX     ?= /usr/local
# make test runs the sanitized build too unless SANITIZED=no.
SANITIZED  ?= yes

.PHONY: all demo test test-sanitized test-deps test-chroot bench fuzz install uninstall clean
.PHONY: deb deb-deps deb-build deb-check

all:
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD)" -j$(JOBS)

# The demo runs in a copy of examples/demo, so the pages it counts and logs
# stay out of the source tree. A file already there is the sysop's, edited
# or not: only a missing one is copied again.
demo:
	cmake -S . -B "$(DEMO_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDREL_TESTS=OFF
	cmake --build "$(DEMO_BUILD)" -j$(JOBS) --target tindrel
	mkdir -p "$(DEMO_BUILD)/demo"
	@for f in examples/demo/*; do \
	  to="$(DEMO_BUILD)/demo/$${f##*/}"; \
	  if [ -e "$$to" ]; then echo "kept $$to"; else cp -p "$$f" "$$to"; fi; \
	done
	cd "$(DEMO_BUILD)/demo" && ../tindrel

# Installs the packages named that are missing (as root, from Debian's
# packages), or names them and stops. Another apt or dpkg at work (the
# unattended upgrades of a machine just booted) is waited for, up to ten
# minutes, rather than failed on.
APT_GET = DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600
define need_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    $(APT_GET) update -qq && \
	    $(APT_GET) install -y -qq $$missing >/dev/null; \
	  else \
	    echo "$(2) needs these Debian packages:$$missing"; \
	    echo "install them (sudo apt-get install$$missing) or run $(2) as root"; exit 1; \
	  fi; \
	fi
endef

test-deps:
	$(call need_packages,$(TEST_PACKAGES),make test)

test: test-deps
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD)" -j$(JOBS)
	ctest --test-dir "$(BUILD)" --output-on-failure -j$(JOBS)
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
	cmake -S . -B "$(ASAN_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE) $(SANITIZE_WARNINGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"
	cmake --build "$(ASAN_BUILD)" -j$(JOBS)
	$(SANITIZER_ENV) ctest --test-dir "$(ASAN_BUILD)" --output-on-failure -j$(JOBS)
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
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD)" -j$(JOBS)
	cmake --build "$(BUILD)" --target bench_all

fuzz: test-deps
	sh fuzz/run_all.sh 60

# The binary, tindrel(1) and the examples, through CMake's install rules
# (cmake --install does the same); $(BUILD)/install_manifest.txt lists every
# file installed and $(BUILD)/install_dirs.txt every directory the install
# made (both without DESTDIR; the record's first line says where it went).
# make uninstall removes those files, then those directories that nothing
# else has moved into since, leaving whatever dpkg says is a package's.
INSTALL_MANIFEST ?= $(BUILD)/install_manifest.txt
INSTALL_DIRS     ?= $(BUILD)/install_dirs.txt

install:
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD)" -j$(JOBS) --target tindrel
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"

# The uninstall goes where the install went, as its record says; a DESTDIR
# or PREFIX given to it must be that one. tools/uninstall.sh says more.
uninstall:
	@sh tools/uninstall.sh "$(INSTALL_MANIFEST)" "$(INSTALL_DIRS)" \
	  $(if $(filter command line environment,$(origin DESTDIR)),--destdir="$(DESTDIR)") \
	  $(if $(filter command line environment,$(origin PREFIX)),--prefix="$(PREFIX)")

# --- Debian package ----------------------------------------------------------
# make deb builds the package as Debian does (dpkg-buildpackage -b -us -uc,
# debian/rules), from a copy of the tree in $(DEB_BUILD): dpkg-buildpackage
# writes its results beside the tree it builds, and debhelper its work files
# into debian/, and neither belongs in the clone. The two .deb files (the
# door, its debug symbols), the .buildinfo and the .changes end in $(DIST)/.
# Like make test, it installs what it needs when that is missing (as root,
# from Debian's packages). make deb-check builds it, lints it and checks its
# contents; as root in a throwaway chroot (or with DEB_CHECK_INSTALL=yes) it
# also installs the package with apt, runs it, reads its manual page and
# purges it again. DEB_CHECK_INSTALL=no never installs.
DEB_BUILD ?= build-deb
DIST      ?= dist
DEB_PACKAGES = build-essential dpkg-dev debhelper cmake lintian man-db
DEB_CHECK_INSTALL ?= auto


deb-deps:
	$(call need_packages,$(DEB_PACKAGES),make deb)

deb: deb-deps
	$(MAKE) --no-print-directory deb-build

# The package alone, its build dependencies taken as there.
deb-build:
	rm -rf "$(DEB_BUILD)/src"
	mkdir -p "$(DEB_BUILD)/src" "$(DIST)"
	tar -cf - --exclude=./.git --exclude=./dist --exclude=./build --exclude='./build-*' --exclude="./$(BUILD)" \
	  --exclude="./$$(realpath -m --relative-to=. "$(DIST)")" \
	  --exclude="./$$(realpath -m --relative-to=. "$(DEB_BUILD)")" \
	  --exclude='./obj-*' --exclude='./fuzz/corpus-*' \
	  --exclude='./fuzz/crash-*' --exclude=./debian/tindrel --exclude=./debian/.debhelper \
	  --exclude=./debian/tmp --exclude=./debian/files . | tar -xf - -C "$(DEB_BUILD)/src"
	rm -f "$(DEB_BUILD)"/tindrel_* "$(DEB_BUILD)"/tindrel-dbgsym_*
	cd "$(DEB_BUILD)/src" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
	  dpkg-buildpackage -b -us -uc -j$(JOBS)
	rm -f "$(DIST)"/tindrel_* "$(DIST)"/tindrel-dbgsym_*
	mv "$(DEB_BUILD)"/tindrel_* "$(DEB_BUILD)"/tindrel-dbgsym_* "$(DIST)/"
	@ls -1 "$(DIST)"/tindrel_* "$(DIST)"/tindrel-dbgsym_*

deb-check: deb
	@install=""; \
	case "$(DEB_CHECK_INSTALL)" in \
	  yes) install=--install ;; \
	  auto) if [ "$$(id -u)" = 0 ] && ischroot 2>/dev/null; then install=--install; \
	        else echo "deb-check: not installing the package (not root in a chroot; DEB_CHECK_INSTALL=yes to force)"; fi ;; \
	esac; \
	sh tests/install/check_deb.sh "$(DIST)" $$install
# -----------------------------------------------------------------------------

clean:
	rm -rf "$(BUILD)" "$(DEMO_BUILD)" "$(ASAN_BUILD)" "$(DEB_BUILD)"
