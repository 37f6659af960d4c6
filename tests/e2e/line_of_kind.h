// A caller's line of one of the kinds in kE2eLineKinds, made for one run of
// the real door as a BBS would hand it over: COM1 is set up before the door
// starts, and the caller's end is there once it has. Header only, like
// door_dir.h.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "platform/host/line_kind_cases.h"
#include "pty_session.h"

class LineOfKind {
 public:
  // COM1 of kind in o; a failure when this file has no way of making the kind.
  explicit LineOfKind(const E2eLineKind& kind, PtyOptions& o) {
    static constexpr Maker kMakers[] = {
        {.form = "stdio", .make = &LineOfKind::socket_on_stdio},
        {.form = "fd:", .make = &LineOfKind::lent_socket},
        {.form = "tcp:", .make = &LineOfKind::tcp_to_the_test},
        {.form = "", .make = &LineOfKind::pty_by_path},
    };
    for (const Maker& m : kMakers)
      if (std::string(m.form) == kind.form) {
        (this->*m.make)(o);
        return;
      }
    ADD_FAILURE() << "no way in line_of_kind.h of making a \"" << kind.form << "\" line";
  }
  ~LineOfKind() {
    for (int fd : {caller_, door_end_, listener_})
      if (fd >= 0) ::close(fd);
  }
  LineOfKind(const LineOfKind&) = delete;
  LineOfKind& operator=(const LineOfKind&) = delete;

  // Once the door has started: the caller's end, given over to the test
  // (whose closing it is the hang-up); -1 when none came.
  int take_caller_end() {
    if (door_end_ >= 0) ::close(door_end_);
    door_end_ = -1;
    if (listener_ >= 0) caller_ = accept_within(listener_, std::chrono::seconds(10));
    int fd = caller_;
    caller_ = -1;
    return fd;
  }

 private:
  struct Maker {
    const char* form;
    void (LineOfKind::*make)(PtyOptions&);
  };

  // A connected pair: the caller's end stays with the test alone.
  void socket_pair(bool door_end_inherited) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller_ = sv[0];
    door_end_ = sv[1];
    if (door_end_inherited) ::fcntl(door_end_, F_SETFD, 0);
  }
  void socket_on_stdio(PtyOptions& o) {
    socket_pair(false);
    o.stdio_line = door_end_;
    set_env(o, "TINDREL_COM1", "stdio");
  }
  void lent_socket(PtyOptions& o) {
    socket_pair(true);
    set_env(o, "TINDREL_COM1", "fd:" + std::to_string(door_end_));
  }
  void tcp_to_the_test(PtyOptions& o) {
    int port = 0;
    listener_ = listen_loopback(port);
    ASSERT_GE(listener_, 0);
    set_env(o, "TINDREL_COM1", "tcp:127.0.0.1:" + std::to_string(port));
  }
  void pty_by_path(PtyOptions& o) {
    caller_ = open_pty_master();
    ASSERT_GE(caller_, 0);
    set_env(o, "TINDREL_COM1", ::ptsname(caller_));
  }

  int caller_ = -1;
  int door_end_ = -1;
  int listener_ = -1;
};
