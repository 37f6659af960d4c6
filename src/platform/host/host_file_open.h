// The door's files opened on the host, by the rules of a directory that
// other users may write too (a shared door directory, a 1777 /tmp).
//
// Principles of operation:
// - Every component of a name is walked by hand from the working directory
//   (or /), through descriptors, never through a name the kernel resolves
//   on its own. A symbolic link, on the way or at the end, is followed only
//   when the door's user or the owner of the directory holding it owns it
//   (the kernel's protected_symlinks rule, whatever its setting, and for
//   every component, not the last alone); the components of its target are
//   walked by the same rule.
// - A file is written only when it is a regular file with one link, owned by
//   the door's user or by the owner of its directory when others may write
//   that directory (the kernel's protected_regular rule, whatever its
//   setting). A FIFO, a device, a socket or a directory in its place is
//   refused before it is opened, and every open is non-blocking, so nothing
//   another user plants can hold the door in open().
// - What the door writes never carries a set-uid, set-gid or sticky bit: a
//   file that has one loses it before a byte is written. A new file is 0644
//   less the umask; one that exists keeps its read and write bits.
// - A lock another node (or anyone who may read the file) holds is waited
//   for in a way an ending signal breaks, so the door still ends at once.
// - Every refusal and failure says what, where (the real host path), why
//   (the system's reason, or the rule; for a permission, the owner and the
//   user the door runs as) and what to do.
//
// Reading follows the sysop's and the BBS's links freely: only regular
// files are read, opened without blocking.
#pragma once

#include "platform/pc/dos_file.h"

// The host's file rules, installed by the host's start-up (and by tests
// that run the door's files on the host).
FileHost& host_file_open();
