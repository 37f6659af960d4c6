// tindrel.log: a six-line entry appended for every page that passed the rules.
#pragma once

#include "platform/pc/pc.h"

// when is the date and time taken at start-up. With the log switch 'N' the
// page is not logged and nothing is touched.
void append_page_log(const DateTime& when);
