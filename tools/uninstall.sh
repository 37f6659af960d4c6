#!/bin/sh
# make uninstall: takes away what one make install put in place, and nothing
# else. The install left two records in the build tree: CMake's manifest of
# the files it installed, and the directories it made, whose first line says
# where that install went ("# DESTDIR=... prefix=..."). The uninstall goes
# there: a --destdir or --prefix given must be the recorded one, or nothing
# is removed. A file or directory that dpkg says is a package's stays where
# it is, whoever wrote over it since (tools/package_owner.sh asks dpkg).
#   uninstall.sh MANIFEST DIRS [--destdir=DIR] [--prefix=DIR]
set -u
manifest=$1
dirs=$2
shift 2
destdir_given=no
prefix_given=no
for arg in "$@"; do
  case $arg in
    --destdir=*) destdir_given=yes; given_destdir=${arg#--destdir=} ;;
    --prefix=*) prefix_given=yes; given_prefix=${arg#--prefix=} ;;
    *) echo "uninstall.sh: unknown argument $arg" >&2; exit 64 ;;
  esac
done

say() { echo "make uninstall: $*"; }
refuse() { echo "make uninstall: $*; nothing removed" >&2; exit 1; }

[ -f "$manifest" ] || refuse "nothing installed from $(dirname -- "$manifest") (no $manifest)"
header=$(head -n 1 -- "$dirs" 2>/dev/null) || header=
case $header in
  "# DESTDIR="*" prefix="*) ;;
  *) refuse "$dirs does not say where the install went" ;;
esac
place=${header#"# DESTDIR="}
destdir=${place% prefix=*}
prefix=${place##* prefix=}
shown="DESTDIR=${destdir:-(none)} PREFIX=$prefix"

if [ "$destdir_given" = yes ] && [ "$given_destdir" != "$destdir" ]; then
  refuse "the install recorded in $dirs went to $shown, not DESTDIR=${given_destdir:-(none)}"
fi
if [ "$prefix_given" = yes ] && [ "${given_prefix%/}" != "${prefix%/}" ]; then
  refuse "the install recorded in $dirs went to $shown, not PREFIX=$given_prefix"
fi
say "removing what was installed to $shown"

. "$(dirname -- "$0")/package_owner.sh"

kept=0
while IFS= read -r file || [ -n "$file" ]; do
  case $file in /*) ;; *) continue ;; esac
  [ -e "$destdir$file" ] || [ -L "$destdir$file" ] || continue
  if package=$(owner "$file"); then
    say "kept $destdir$file: it belongs to the package $package"
    kept=$((kept + 1))
    continue
  fi
  rm -f -- "$destdir$file" || exit 1
done <"$manifest"

while IFS= read -r dir || [ -n "$dir" ]; do
  case $dir in /*) ;; *) continue ;; esac
  [ -d "$destdir$dir" ] || continue
  owner "$dir" >/dev/null && continue
  rmdir --ignore-fail-on-non-empty -- "$destdir$dir" || exit 1
done <"$dirs"

rm -f -- "$manifest" "$dirs"
[ "$kept" = 0 ] || say "$kept files left in place for dpkg"
