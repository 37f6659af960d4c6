#!/bin/sh
# make install's first step (cmake --install runs it too): refuses, before
# any file goes in, to write over a file that dpkg says belongs to a
# package, and names each one, as make uninstall refuses to remove one. A
# package's /usr/bin/tindrel under make install PREFIX=/usr is the case.
#   install_guard.sh DESTDIR PREFIX PATH...   (PATH relative to PREFIX)
set -u
destdir=$1
prefix=${2%/}
shift 2
. "$(dirname -- "$0")/package_owner.sh"

owned=0
for path in "$@"; do
  case $path in /*) file=$path ;; *) file=$prefix/$path ;; esac
  [ -e "$destdir$file" ] || [ -L "$destdir$file" ] || continue
  if package=$(owner "$file"); then
    echo "make install: $destdir$file belongs to the package $package" >&2
    owned=$((owned + 1))
  fi
done
[ "$owned" = 0 ] && exit 0
echo "make install: nothing installed; install to another PREFIX (/usr/local) or remove the package first" >&2
exit 1
