// The kinds of caller's line as the end-to-end tests give them to the real
// door, one row per row of kLineKinds (platform/host/line_kinds.cpp) by its
// form: the idle door and the failed opens run over these rows, and
// LineKindsTest.EveryLineKindHasItsCases fails for a kind of the table that
// is missing here. Data only, for the end-to-end tests link none of the door.
#pragma once

struct E2eLineKind {
  const char* form;  // the row's form in kLineKinds
  const char* name;  // the kind in a test's name
  // A TINDREL_COMn value of the kind that cannot be opened, with the end of
  // the door's stop message for it; "{port}" stands for a loopback port that
  // nothing listens on. nullptr: the kind always opens.
  const char* unopenable;
  const char* reason;
};

inline constexpr E2eLineKind kE2eLineKinds[] = {
    {.form = "stdio", .name = "Stdio", .unopenable = nullptr, .reason = nullptr},
    {.form = "fd:",
     .name = "LentSocket",
     .unopenable = "fd:987",
     .reason = "no descriptor the door was started with"},
    {.form = "tcp:",
     .name = "Tcp",
     .unopenable = "tcp:127.0.0.1:{port}",
     .reason = "nothing listening"},
    {.form = "",
     .name = "Pty",
     .unopenable = "/nonexistent/ttyS9",
     .reason = "No such file or directory"},
};
