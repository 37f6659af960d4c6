// tindrel --check [DIR [OPTION...]]: the door directory DIR (the current
// one without it) as a page would find it, with the door's options after
// it (/N2 /P/srv/bbs/node2). It reads tindrel.ctl, tindrel.cfg, notify.conf
// and the drop file as the door does, tries the caller's line and the
// console without talking on them, asks the notifier for its channels and
// a test notice, and writes nothing in DIR. It prints what a page would do
// and every problem with its fix.
#pragma once

// The exit status is the one the door would end with: the first problem's
// that would stop it, or 0.
int run_door_check(int argc, char** argv);
