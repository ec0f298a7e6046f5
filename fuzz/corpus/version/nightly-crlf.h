// x
#define VLMR_VERSION "v3.2-nightly7"
