// The launcher's emblem as PNGs, painted at build time (tools/icon_paint.cpp).
#pragma once

extern const unsigned char LAUNCHER_ICON_48[];
extern const int LAUNCHER_ICON_48_SIZE;
extern const unsigned char LAUNCHER_ICON_64[];
extern const int LAUNCHER_ICON_64_SIZE;
extern const unsigned char LAUNCHER_ICON_128[];
extern const int LAUNCHER_ICON_128_SIZE;
extern const unsigned char LAUNCHER_ICON_256[];
extern const int LAUNCHER_ICON_256_SIZE;
