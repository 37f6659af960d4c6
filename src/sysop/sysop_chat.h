// The sysop's forced chat: a line-mode chat in which both sides type.
#pragma once

void sysop_chat();
