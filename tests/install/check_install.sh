#!/bin/sh
# Installs the door from a build tree into a temporary DESTDIR as make
# install does, once for each of PREFIX=/usr/local and PREFIX=/usr: finds
# every file where a sysop looks for it (the sounds that the example
# tindrel.cfg names among them), checks that the manual page names that
# prefix's directories, renders the page without a warning, checks that it
# names every control-file keyword and BBSTYPE word the door reads, and
# takes it all away again with make uninstall: the files, and the
# directories the install made, but no directory that was there before or
# that holds a file of someone else's.
#   check_install.sh SOURCE_DIR BUILD_DIR
# Exit 77 (skipped) only when neither man nor groff is on this machine.
set -eu
src=$1
build=$2
stage=$(mktemp -d /tmp/tindrel-install-XXXXXX)
trap 'rm -rf "$stage" "$stage-door" "$stage-units"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A component of its own name keeps the manifest and the directory record
# apart from the ones that a sysop's make install left in the build tree.
manifest=$build/install_manifest_Unspecified.txt
dirs=$build/install_dirs_Unspecified.txt
rm -f "$manifest" "$dirs"
version=$(sed -n 's/^project(tindrel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
door_files="tindrel.ctl tindrel.cfg notify.conf play-sound notify-sysop chime.wav bell.wav beep.wav DOOR.SYS"
examples="$door_files DOOR32.SYS BBSDEV.DRP"

uninstall() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$src" uninstall BUILD="$build" DESTDIR="${1:-$stage}" \
    INSTALL_MANIFEST="$manifest" INSTALL_DIRS="$dirs" >/dev/null \
    || fail "make uninstall failed"
}

render() {
  if command -v man >/dev/null 2>&1; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$1" 2>&1 >/dev/null) || fail "man -l failed: $out"
    [ -z "$out" ] || fail "man -l warns: $out"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "EXIT STATUS" || fail "man -l shows no EXIT STATUS"
  elif command -v groff >/dev/null 2>&1; then
    out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$1" 2>&1) || fail "groff failed: $out"
    [ -z "$out" ] || fail "groff warns: $out"
  else
    return 1
  fi
}

for prefix in /usr/local /usr; do
  # What a machine has before: for /usr the manual's directory holds
  # another program's page, for /usr/local share/doc is there but empty.
  rm -rf "${stage:?}"/*
  case $prefix in
    /usr) mkdir -p "$stage/usr/share/man/man1"; : >"$stage/usr/share/man/man1/other.1" ;;
    /usr/local) mkdir -p "$stage/usr/local/share/doc" ;;
  esac
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
  root=$stage$prefix

  for f in bin/tindrel bin/tindrel-inetd share/man/man1/tindrel.1 share/man/man1/tindrel-inetd.1 \
           share/doc/tindrel/README.md; do
    [ -f "$root/$f" ] || fail "$f not installed under $prefix"
    grep -qx "$prefix/$f" "$manifest" || fail "$prefix/$f not in the install manifest"
  done
  for f in $examples; do
    [ -f "$root/share/doc/tindrel/examples/$f" ] || fail "examples/$f not installed under $prefix"
    grep -qx "$prefix/share/doc/tindrel/examples/$f" "$manifest" || fail "examples/$f not in the install manifest"
  done
  for f in $door_files; do
    [ -f "$root/share/tindrel/$f" ] || fail "share/tindrel/$f not installed under $prefix"
  done
  # Every sound file that the example settings name is installed beside them.
  cfg=$root/share/doc/tindrel/examples/tindrel.cfg
  count=$(sed -n 2p "$cfg" | tr -d '\r')
  for name in $(sed -n "3,$((2 + count))p" "$cfg" | tr -d '\r' | sort -u); do
    [ -f "$root/share/doc/tindrel/examples/$name" ] || fail "tindrel.cfg names $name, which is not installed"
  done
  for f in bin/tindrel bin/tindrel-inetd share/tindrel/play-sound share/tindrel/notify-sysop \
           share/doc/tindrel/examples/play-sound share/doc/tindrel/examples/notify-sysop; do
    [ -x "$root/$f" ] || fail "$f is not executable"
  done
  [ "$("$root/bin/tindrel" --version)" = "tindrel $version" ] \
    || fail "the installed binary does not answer --version"
  # The staged door finds its data directory beside its own directory, the
  # one the build named being elsewhere.
  "$root/bin/tindrel" --init "$stage-door" --nodes 1 >/dev/null || fail "the installed tindrel --init failed"
  for f in $door_files; do
    cmp -s "$root/share/tindrel/$f" "$stage-door/$f" || fail "tindrel --init under $prefix did not copy $f"
  done
  [ -L "$stage-door/node1/tindrel.cfg" ] || fail "tindrel --init --nodes 1 made no node1"
  rm -rf "$stage-door"

  page=$root/share/man/man1/tindrel.1
  grep -q "^\.I $prefix/share/doc/tindrel/examples/\$" "$page" || fail "the manual page does not name $prefix's examples"
  grep -q "^\.IR $prefix/share/doc/tindrel/ \.\$" "$page" || fail "the manual page does not name $prefix's README"
  other=/usr/local
  [ "$prefix" = /usr/local ] && other=/usr
  ! grep -q "$other/share" "$page" || fail "the manual page installed to $prefix names $other"
  grep -q "@[A-Z_]*@" "$page" && fail "the manual page keeps a template name: $(grep -o '@[A-Z_]*@' "$page" | head -1)"
  for p in "$page" "$root/share/man/man1/tindrel-inetd.1"; do
    if ! render "$p"; then
      echo "neither man nor groff here: the page is not rendered"
      exit 77
    fi
  done
  grep -qF "tindrel $prefix/bin/tindrel\\-inetd " "$root/share/man/man1/tindrel-inetd.1" \
    || fail "tindrel-inetd(1) does not name $prefix/bin"

  # The door server's units, as the package installs them, pass systemd's
  # own check; it wants the program they run to be there, so they are
  # checked with the staged wrapper's path in place of /usr/bin, and the
  # manual pages they name are looked for in the stage.
  if [ "$prefix" = /usr ]; then
    ex=$root/share/doc/tindrel/examples
    if command -v systemd-analyze >/dev/null 2>&1; then
      units=$stage-units
      mkdir -p "$units"
      for u in tindrel.socket tindrel@.service; do
        sed "s|^ExecStart=/usr/bin/|ExecStart=$root/bin/|" "$ex/$u" >"$units/$u"
      done
      out=$(systemd-analyze verify --man=no "$units/tindrel.socket" "$units/tindrel@.service" 2>&1) \
        || fail "systemd-analyze verify: $out"
      [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
      rm -rf "$units"
    else
      echo "systemd-analyze is not here (make test installs systemd): the units are not verified"
    fi
    for page in $(sed -n 's/^Documentation=//p' "$ex/tindrel.socket" "$ex/tindrel@.service"); do
      name=${page#man:}
      section=${name##*\(}
      section=${section%\)}
      [ -f "$root/share/man/man$section/${name%%(*}.$section" ] || fail "the units name $page, which is not installed"
    done
    grep -qx "ExecStart=/usr/bin/tindrel-inetd .*" "$ex/tindrel@.service" \
      || fail "tindrel@.service does not run the package's /usr/bin/tindrel-inetd"
  fi

  uninstall
  left=$(cd "$stage" && find . -mindepth 1 | sort)
  case $prefix in
    /usr) want=$(printf '%s\n' ./usr ./usr/share ./usr/share/man ./usr/share/man/man1 ./usr/share/man/man1/other.1) ;;
    /usr/local) want=$(printf '%s\n' ./usr ./usr/local ./usr/local/share ./usr/local/share/doc) ;;
  esac
  [ "$left" = "$want" ] || fail "after make uninstall from $prefix: want
$want
left
$left"
  [ ! -e "$manifest" ] && [ ! -e "$dirs" ] || fail "make uninstall left its records"
done

# A directory that the install made but that holds a file of the sysop's
# by the time of the uninstall stays, with the file.
rm -rf "${stage:?}"/*
DESTDIR=$stage cmake --install "$build" --prefix /usr/local --component Unspecified >/dev/null
: >"$stage/usr/local/share/doc/tindrel/examples/my-node.cfg"
uninstall
left=$(cd "$stage" && find . -type f)
[ "$left" = ./usr/local/share/doc/tindrel/examples/my-node.cfg ] || fail "after make uninstall: $left"
[ ! -e "$stage/usr/local/bin" ] || fail "make uninstall left the bin directory it made"

# What an install into one DESTDIR made says nothing of another: after one
# into a fresh a/ and one into b/, where usr/share/doc was there already,
# the uninstall from b/ leaves b/usr/share/doc.
rm -rf "${stage:?}"/*
DESTDIR=$stage/a cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
mkdir -p "$stage/b/usr/share/doc"
DESTDIR=$stage/b cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
uninstall "$stage/b"
[ -d "$stage/b/usr/share/doc" ] || fail "make uninstall removed a directory that was there before the install"
[ ! -e "$stage/b/usr/share/doc/tindrel" ] && [ ! -e "$stage/b/usr/bin" ] || fail "make uninstall left directories it made in b/"

# make uninstall goes where the install went: told nothing, to the recorded
# DESTDIR and prefix; told another DESTDIR or PREFIX, it refuses and
# removes nothing.
uninstall_as() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u DESTDIR -u PREFIX make -s -C "$src" uninstall \
    BUILD="$build" INSTALL_MANIFEST="$manifest" INSTALL_DIRS="$dirs" "$@" 2>&1
}
rm -rf "${stage:?}"/*
DESTDIR=$stage cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
for told in "DESTDIR=$stage/elsewhere" "DESTDIR=" "PREFIX=/usr/local"; do
  out=$(uninstall_as "$told") && fail "make uninstall $told did not refuse: $out"
  case $out in *"went to DESTDIR=$stage PREFIX=/usr"*"nothing removed"*) ;;
    *) fail "make uninstall $told does not say where the install went: $out" ;; esac
  [ -f "$stage/usr/bin/tindrel" ] && [ -f "$manifest" ] || fail "make uninstall $told removed something"
done
out=$(uninstall_as) || fail "make uninstall without DESTDIR: $out"
case $out in *"removing what was installed to DESTDIR=$stage PREFIX=/usr"*) ;;
  *) fail "make uninstall does not say where it removes from: $out" ;; esac
[ -z "$(ls -A "$stage")" ] || fail "make uninstall without DESTDIR left in the stage: $(cd "$stage" && find . | head)"

# A file that a package owns is never written over, and stays: the stage
# is a system of its own with a dpkg database, in which a package "tindrel"
# owns /usr/bin/tindrel and the manual's directory. An install over it
# refuses, naming the file, before anything goes in; a package installed
# over an install (dpkg writes over what no package owns) keeps its file
# through the uninstall.
if command -v dpkg >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  pkg=$(mktemp -d /tmp/tindrel-pkg-XXXXXX)
  mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/man/man1"
  printf 'Package: tindrel\nVersion: 0.1\nArchitecture: all\nMaintainer: t <t@localhost>\nDescription: the packaged door\n' \
    >"$pkg/DEBIAN/control"
  echo "the package's door" >"$pkg/usr/bin/tindrel"
  dpkg-deb -b --root-owner-group "$pkg" "$pkg.deb" >/dev/null
  rm -rf "$pkg"
  dpkg_system() {
    rm -rf "${stage:?}"/*
    mkdir -p "$stage/var/lib/dpkg/info" "$stage/var/lib/dpkg/updates"
    : >"$stage/var/lib/dpkg/status"
  }
  install_package() {
    dpkg --root="$stage" --force-script-chrootless -i "$pkg.deb" >/dev/null 2>&1 \
      || fail "dpkg --root could not install the stand-in package"
  }

  dpkg_system
  install_package
  out=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$src" install BUILD="$build" \
    PREFIX=/usr DESTDIR="$stage" 2>&1) && fail "make install over a package's file did not refuse: $out"
  case $out in *"make install: $stage/usr/bin/tindrel belongs to the package tindrel"*) ;;
    *) fail "make install does not name the package's file it refuses to write over: $out" ;; esac
  [ "$(cat "$stage/usr/bin/tindrel")" = "the package's door" ] || fail "make install wrote over a package's file"
  [ ! -e "$stage/usr/share/tindrel" ] && [ ! -e "$stage/usr/bin/tindrel-inetd" ] \
    || fail "make install refused, but installed something"

  dpkg_system
  DESTDIR=$stage cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
  install_package
  rm -f "$pkg.deb"
  out=$(uninstall_as) || fail "make uninstall beside a package: $out"
  case $out in *"kept $stage/usr/bin/tindrel: it belongs to the package tindrel"*) ;;
    *) fail "make uninstall does not say it kept the package's file: $out" ;; esac
  [ -f "$stage/usr/bin/tindrel" ] || fail "make uninstall removed a file that a package owns"
  [ ! -e "$stage/usr/share/man/man1/tindrel.1" ] && [ ! -e "$stage/usr/share/doc/tindrel" ] \
    || fail "make uninstall beside a package left its own files"
  [ -d "$stage/usr/share/man/man1" ] || fail "make uninstall removed a directory that a package owns"
else
  echo "not root or no dpkg here: make install and uninstall beside a package are not tried"
fi

page=$build/doc/tindrel.1
# Every keyword of the control-file reader and every BBSTYPE word of the BBS
# type table, as a bold word of the page.
keywords=$(grep -o '{"[A-Z0-9]*", \(\[\|apply_\)' "$src/src/config/control_file.cpp" \
          | sed 's/{"\([A-Z0-9]*\)".*/\1/')
[ -n "$keywords" ] || fail "no keywords found in control_file.cpp"
bbs_words=$(grep -o '\.words = {[^}]*}' "$src/src/dropfiles/drop_readers.h" \
          | grep -o '"[A-Z0-9]*"' | tr -d '"')
[ -n "$bbs_words" ] || fail "no BBSTYPE words found in drop_readers.h"
words=$(printf '%s\n%s\n' "$keywords" "$bbs_words" | sort -u)
for w in $words; do
  grep -Eq "^\.(B|BI|BR) (.* )?$w( |\$)" "$page" || fail "the manual page does not name $w"
done

echo "installed to /usr/local and /usr, read and uninstalled: $(echo "$words" | wc -l) control-file words named"
