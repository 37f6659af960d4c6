# Sourced by make install's guard and by make uninstall: which package, if
# any, dpkg says owns a path of an install that went to $destdir (empty for
# the system itself). The system's dpkg is asked for the path as it lies,
# and a DESTDIR that holds a dpkg database of its own (a chroot, an image)
# is asked for the path inside it.

# The package that owns a path, on standard output; false when none does
# or there is no dpkg to ask.
owner() {
  command -v dpkg-query >/dev/null 2>&1 || return 1
  out=$(dpkg-query -S -- "$destdir$1" 2>/dev/null) \
    || out=$(dpkg-query -S -- "$(realpath -m -- "$destdir$1")" 2>/dev/null) \
    || { [ -n "$destdir" ] && [ -f "$destdir/var/lib/dpkg/status" ] \
         && out=$(dpkg-query --admindir="$destdir/var/lib/dpkg" -S -- "$1" 2>/dev/null); } \
    || return 1
  echo "${out%%: *}" | head -n 1
}
