// The paging door's main sequence.
#pragma once

// Runs from door_start to the halt; never returns normally.
[[noreturn]] void run_page_door();
