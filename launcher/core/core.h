// The core room: the launcher's records and the pure decisions taken from them, with no SDL,
// no threads and no window: the INI text store behind settings.ini and launcher.ini (ini.h),
// the state record with the status line and the PLAY decision (lstate.h), the launcher's texts
// in five languages (text.h) and the news list with its sources (news.h). It is the lowest
// floor: it uses only the shared modules and the platform layer, never another room, and every
// room above may use it. Its functions are safe on any thread unless a header says otherwise.
#pragma once

#include "core/ini.h"
#include "core/lstate.h"
#include "core/news.h"
#include "core/text.h"
