#!/bin/sh
# Installs the door from a build tree into a temporary DESTDIR as make
# install does, finds every file where a sysop looks for it, renders the
# manual page without a warning, checks that it names every control-file
# keyword and BBSTYPE word the door reads, and removes the files again by
# the install manifest as make uninstall does.
#   check_install.sh SOURCE_DIR BUILD_DIR
# Exit 77 (skipped) only when neither man nor groff is on this machine.
set -eu
src=$1
build=$2
stage=$(mktemp -d /tmp/tindrel-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A component of its own name keeps the manifest apart from the one that a
# sysop's make install left in the build tree.
DESTDIR=$stage cmake --install "$build" --prefix /usr/local --component Unspecified >/dev/null
manifest=$build/install_manifest_Unspecified.txt
root=$stage/usr/local

for f in bin/tindrel share/man/man1/tindrel.1 share/doc/tindrel/README.md \
         share/doc/tindrel/examples/tindrel.ctl share/doc/tindrel/examples/tindrel.cfg \
         share/doc/tindrel/examples/play-sound share/doc/tindrel/examples/notify-sysop; do
  [ -f "$root/$f" ] || fail "$f not installed"
  grep -qx "/usr/local/$f" "$manifest" || fail "$f not in the install manifest"
done
for f in bin/tindrel share/doc/tindrel/examples/play-sound share/doc/tindrel/examples/notify-sysop; do
  [ -x "$root/$f" ] || fail "$f is not executable"
done
[ "$("$root/bin/tindrel" --version)" = "tindrel $(sed -n 's/^project(tindrel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] \
  || fail "the installed binary does not answer --version"

page=$root/share/man/man1/tindrel.1
if command -v man >/dev/null 2>&1; then
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l failed: $out"
  [ -z "$out" ] || fail "man -l warns: $out"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS" || fail "man -l shows no EXIT STATUS"
elif command -v groff >/dev/null 2>&1; then
  out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed: $out"
  [ -z "$out" ] || fail "groff warns: $out"
else
  echo "neither man nor groff here: the page is not rendered"
  exit 77
fi

# Every keyword and BBSTYPE word of the control-file reader, as a bold word
# of the page.
words=$(grep -o '{"[A-Z0-9]*", \(BbsType::\|\[\|apply_\)' "$src/src/config/control_file.cpp" \
        | sed 's/{"\([A-Z0-9]*\)".*/\1/' | sort -u)
[ -n "$words" ] || fail "no keywords found in control_file.cpp"
for w in $words; do
  grep -Eq "^\.(B|BI|BR) (.* )?$w( |\$)" "$page" || fail "the manual page does not name $w"
done

# The manifest lists the paths without DESTDIR, as make uninstall reads it.
sed "s|^|$stage|" "$manifest" | tr '\n' '\0' | xargs -0 rm -f --
rm -f "$manifest"
left=$(find "$stage" -type f)
[ -z "$left" ] || fail "left after removing the manifest's files: $left"
echo "installed, read and removed: $(echo "$words" | wc -l) control-file words named"
