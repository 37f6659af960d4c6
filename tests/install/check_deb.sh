#!/bin/sh
# Checks the Debian package that make deb left in DIST_DIR: lintian passes
# the .changes (and with it both .deb files and the .buildinfo) with no error
# or warning; the door is stripped and hardened, its debug symbols are in the
# -dbgsym package under its build ID; the manual page is compressed, renders
# and names /usr/share/doc/tindrel; the copyright file is machine-readable;
# the changelog is there; the examples hold what the example settings name.
# With --install (as root, on a machine that may be changed: a throwaway
# chroot) it also installs the package with apt, runs tindrel --version,
# tindrel --init and man tindrel, runs make install and make uninstall from
# the source tree beside it (dpkg --verify clean), purges it and finds
# nothing of it left.
#   check_deb.sh DIST_DIR [--install]
#   check_deb.sh --build SOURCE_DIR WORK_DIR   (make deb-build into WORK_DIR
#                                              first, then the checks)
# Exit 77 (skipped) when lintian, dpkg-deb or (with --build) a build
# dependency of the package is not on this machine.
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$1" = --build ]; then
  src=$2
  out=$3
  for tool in dpkg-buildpackage dpkg-checkbuilddeps lintian; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here: the package is not built"; exit 77; }
  done
  unmet=$(cd "$src" && dpkg-checkbuilddeps 2>&1) || { echo "not built: $unmet"; exit 77; }
  mkdir -p "$out"
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory deb-build \
    DEB_BUILD="$out" DIST="$out/dist" >"$out/build.log" 2>&1 || {
    tail -40 "$out/build.log" >&2
    fail "make deb-build (the whole log: $out/build.log)"
  }
  set -- "$out/dist"
fi
dist=$1
install=${2:-}
for tool in lintian dpkg-deb readelf; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here: the package is not checked"; exit 77; }
done

# The one file in $dist whose name the pattern matches (the directory may
# hold blanks, the pattern none).
one() {
  # shellcheck disable=SC2086
  set -- "$dist"/$1 "$2"
  [ $# = 2 ] && [ -f "$1" ] || fail "want one $2 in $dist, found: $(ls -A "$dist")"
  echo "$1"
}
changes=$(one "tindrel_*.changes" ".changes")
deb=$(one "tindrel_*.deb" "tindrel .deb")
dbgsym=$(one "tindrel-dbgsym_*.deb" "tindrel-dbgsym .deb")
version=$(dpkg-deb -f "$deb" Version)

work=$(mktemp -d /tmp/tindrel-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

# lintian reads every file that the .changes lists. Running it as root only
# earns a notice on standard error. It leaves database files of its own in
# TMPDIR, so that is the work directory, which goes at the end.
TMPDIR=$work lintian --fail-on error,warning "$changes" >"$work/lintian" 2>&1 || {
  cat "$work/lintian" >&2
  fail "lintian: $changes"
}

dpkg-deb -x "$deb" "$work/pkg"
dpkg-deb -x "$dbgsym" "$work/dbg"
root=$work/pkg
door=$root/usr/bin/tindrel
[ -x "$door" ] || fail "no /usr/bin/tindrel"
[ -x "$root/usr/bin/tindrel-inetd" ] || fail "no /usr/bin/tindrel-inetd"
[ -f "$root/usr/share/man/man1/tindrel-inetd.1.gz" ] || fail "no manual page for tindrel-inetd"

# Stripped, its symbols in the -dbgsym package under the build ID.
! readelf -SW "$door" | grep -q '\.debug_info' || fail "/usr/bin/tindrel is not stripped"
id=$(readelf -n "$door" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
[ -n "$id" ] || fail "/usr/bin/tindrel has no build ID"
dbg=$work/dbg/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
[ -f "$dbg" ] || fail "no debug symbols for build ID $id in $dbgsym"
readelf -SW "$dbg" 2>/dev/null | grep -q '\.debug_info' || fail "the -dbgsym file holds no .debug_info"

# Hardened as dpkg-buildflags' hardening=+all makes it: a PIE, full RELRO
# (BIND_NOW), the stack protector and fortified calls.
readelf -hW "$door" | grep -q 'Type: *DYN' || fail "/usr/bin/tindrel is not a PIE"
readelf -lW "$door" | grep -q GNU_RELRO || fail "/usr/bin/tindrel has no RELRO"
readelf -dW "$door" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "/usr/bin/tindrel is not linked with -z now"
syms=$(readelf -sW --dyn-syms "$door")
echo "$syms" | grep -q '__stack_chk_fail' || fail "/usr/bin/tindrel has no stack protector"
echo "$syms" | grep -q '__[a-z]*_chk' || fail "/usr/bin/tindrel calls no fortified function"

# The manual page, compressed, naming the package's documentation directory.
page=$root/usr/share/man/man1/tindrel.1.gz
[ -f "$page" ] || fail "no compressed manual page"
gzip -dc "$page" | grep -q '^\.I /usr/share/doc/tindrel/examples/$' || fail "the manual page does not name /usr/share/doc/tindrel/examples"
! gzip -dc "$page" | grep -q '/usr/local' || fail "the manual page names /usr/local"
if command -v man >/dev/null 2>&1; then
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l failed: $out"
  [ -z "$out" ] || fail "man -l warns: $out"
fi

doc=$root/usr/share/doc/tindrel
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
grep -q '^Copyright: 2026 the tindrel authors$' "$doc/copyright" || fail "the copyright file names no copyright"
[ -f "$doc/changelog.Debian.gz" ] || fail "no changelog.Debian.gz"

# The examples as they are (not compressed), so that a sysop copies them to
# the door's directory and they run; every sound the settings name is there.
# What tindrel --init copies lies outside /usr/share/doc, which the door
# may not need.
ex=$doc/examples
for f in tindrel.ctl tindrel.cfg notify.conf play-sound notify-sysop chime.wav bell.wav beep.wav DOOR.SYS; do
  [ -f "$ex/$f" ] || fail "examples/$f is not in the package"
  [ -f "$root/usr/share/tindrel/$f" ] || fail "/usr/share/tindrel/$f is not in the package"
done
for f in DOOR32.SYS BBSDEV.DRP; do
  [ -f "$ex/$f" ] || fail "examples/$f is not in the package"
done
[ -x "$ex/play-sound" ] && [ -x "$ex/notify-sysop" ] || fail "the example scripts are not executable"
count=$(sed -n 2p "$ex/tindrel.cfg" | tr -d '\r')
for name in $(sed -n "3,$((2 + count))p" "$ex/tindrel.cfg" | tr -d '\r' | sort -u); do
  [ -f "$ex/$name" ] || fail "the example tindrel.cfg names $name, which is not in the package"
done

# The door server: its units where this release's debhelper puts them,
# never enabled or started by the package; its system user made from
# sysusers.d when the package is configured.
units=
for d in usr/lib/systemd/system lib/systemd/system; do
  [ -f "$root/$d/tindrel.socket" ] && units=/$d
done
[ -n "$units" ] || fail "the package ships no tindrel.socket"
[ -f "$root$units/tindrel@.service" ] || fail "the package ships no tindrel@.service"
[ -f "$root/usr/lib/sysusers.d/tindrel.conf" ] || fail "the package ships no sysusers.d/tindrel.conf"
grep -q '^u tindrel ' "$root/usr/lib/sysusers.d/tindrel.conf" || fail "sysusers.d/tindrel.conf makes no user tindrel"
dpkg-deb -e "$deb" "$work/control"
grep -q 'systemd-sysusers.* tindrel.conf' "$work/control/postinst" || fail "postinst does not make the user"
! grep -Eq "deb-systemd-invoke (start|restart)" "$work/control/postinst" || fail "postinst starts the units"
! grep -q "deb-systemd-helper enable 'tindrel.socket'" "$work/control/postinst" \
  || grep -q "was-enabled 'tindrel.socket'" "$work/control/postinst" || fail "postinst enables tindrel.socket"

echo "package $version: lintian clean, stripped with its -dbgsym, hardened, documented"
[ "$install" = --install ] || exit 0

# --- installed for real -------------------------------------------------------
[ "$(id -u)" = 0 ] || fail "--install needs root"
if dpkg-query -W -f='${Status}' tindrel 2>/dev/null | grep -q 'ok installed'; then
  fail "tindrel is installed on this machine already: not replacing and purging it"
fi
command -v man >/dev/null 2>&1 || fail "--install reads the manual page with man (man-db)"
# apt takes a local package only by a path with a slash in it.
case $deb in
  /*|./*) ;;
  *) deb=./$deb ;;
esac
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >"$work/apt" 2>&1 || {
  cat "$work/apt" >&2
  fail "apt-get install $deb"
}
trap 'DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq tindrel >/dev/null 2>&1; rm -rf "$work"' EXIT

[ "$(command -v tindrel)" = /usr/bin/tindrel ] || fail "tindrel is not /usr/bin/tindrel on PATH"
[ "$(tindrel --version)" = "tindrel ${version%-*}" ] || fail "tindrel --version says: $(tindrel --version)"
tindrel --init "$work/door" --nodes 1 >/dev/null || fail "tindrel --init from the package failed"
cmp -s /usr/share/tindrel/tindrel.cfg "$work/door/tindrel.cfg" || fail "tindrel --init did not copy tindrel.cfg"
# The door server as the README sets it up: the package's user, the
# door's directory given to it, the units as systemd checks them here.
getent passwd tindrel >/dev/null || fail "installing the package made no user tindrel"
tindrel --init --server --user tindrel "$work/server" >/dev/null || fail "tindrel --init --server --user tindrel failed"
[ "$(stat -c %U "$work/server" "$work/server/tindrel.cfg" | sort -u)" = tindrel ] \
  || fail "tindrel --init --user tindrel did not give the directory to tindrel"
[ "$(head -1 "$work/server/tindrel.cfg")" = ./notify-sysop ] || fail "the door server's tindrel.cfg does not name ./notify-sysop"
if command -v systemd-analyze >/dev/null 2>&1; then
  out=$(systemd-analyze verify "$units/tindrel.socket" "$units/tindrel@.service" 2>&1) \
    || fail "systemd-analyze verify on the installed units: $out"
  [ -z "$out" ] || fail "systemd-analyze verify warns on the installed units: $out"
fi
! systemctl is-enabled tindrel.socket >/dev/null 2>&1 || fail "tindrel.socket is enabled by the install"
[ "$(man -w tindrel)" = /usr/share/man/man1/tindrel.1.gz ] || fail "man -w tindrel says: $(man -w tindrel)"
LC_ALL=C.UTF-8 MANWIDTH=80 man tindrel 2>/dev/null | grep -q '/usr/share/doc/tindrel/examples/' \
  || fail "man tindrel does not show the examples' directory"
dpkg -L tindrel >"$work/files"

# make install and make uninstall beside the package, as a sysop may run
# them from the source tree: into a staging DESTDIR for /usr (the
# uninstall told nothing, so it goes where the install went), to
# /usr/local, and at last over the package's own files in /usr. dpkg
# finds every file of the package after each; after the last, where make
# install wrote over them, the uninstall leaves them in place.
src=$(cd "$(dirname "$0")/../.." && pwd)
mk() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u DESTDIR -u PREFIX \
    make -s -C "$src" BUILD="$work/build" "$@" >"$work/make" 2>&1 || {
    cat "$work/make" >&2
    fail "make $*"
  }
}
verified() {
  out=$(dpkg --verify tindrel 2>&1) || true
  [ -z "$out" ] || fail "dpkg --verify tindrel after $1: $out"
}
mk install PREFIX=/usr DESTDIR="$work/stage"
verified "make install into a DESTDIR"
mk uninstall
verified "make uninstall of the DESTDIR"
[ -z "$(find "$work/stage" ! -type d)" ] || fail "make uninstall left in the DESTDIR: $(find "$work/stage" ! -type d)"
mk install
verified "make install to /usr/local"
mk uninstall
verified "make uninstall from /usr/local"
[ ! -e /usr/local/bin/tindrel ] && [ ! -e /usr/local/share/tindrel ] || fail "make uninstall left /usr/local's door"
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u DESTDIR -u PREFIX \
  make -s -C "$src" BUILD="$work/build" install PREFIX=/usr >"$work/make" 2>&1 \
  && fail "make install PREFIX=/usr over the package did not refuse: $(cat "$work/make")"
grep -q "make install: /usr/bin/tindrel belongs to the package tindrel" "$work/make" \
  || fail "make install to /usr does not name the package's door: $(cat "$work/make")"
verified "make install to /usr, refused"
echo "make install and uninstall beside the package: into a DESTDIR and /usr/local; /usr refused, dpkg's files kept"

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq tindrel >"$work/apt" 2>&1 || {
  cat "$work/apt" >&2
  fail "apt-get purge tindrel"
}
trap 'rm -rf "$work"' EXIT
! dpkg-query -W -f='${Status}' tindrel 2>/dev/null | grep -qv 'not-installed' \
  || fail "dpkg still knows tindrel after the purge: $(dpkg-query -W -f='${Status}' tindrel)"
# Whatever is left of the package's list is a directory another package
# owns (/lib too, where it is merged /usr's link to usr/lib).
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  fail "left after the purge: $path"
done <"$work/files"
echo "installed with apt, ran, read its manual page, purged: $(wc -l <"$work/files") paths gone or shared"
