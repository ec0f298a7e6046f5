// The version of this copy.
#pragma once
#define VLMR_VERSION "v3.2"
