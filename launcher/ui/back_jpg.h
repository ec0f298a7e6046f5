// The launcher's background picture: a 1376 x 768 baseline JPEG, painted at build time.
#pragma once

extern const unsigned char LAUNCHER_BACK[];
extern const int LAUNCHER_BACK_SIZE;
