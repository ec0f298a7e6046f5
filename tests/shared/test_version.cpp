/*
 * Pins down how version texts turn into sortable keys and how update_newer compares two of them.
 * The tables hold plain releases, nightlies, malformed texts and null, so a change to the key's
 * layout or to the order shows up as a named case.
 */
#include "update.h"

#include <gtest/gtest.h>

// A key is (major + 1000) * 10^8 + minor * 10^5 + nightly, with 9999 as the nightly of a plain
// release: v3.2 gives 1003 * 10^8 + 2 * 10^5 + 9999. The major 26 gets no 1000, so v26.1 sorts
// below v3.2. A third number is ignored.
TEST(VersionKey, WorkedValues) {
    struct {
        const char *text;
        int64_t key;
    } cases[] = {
        {"v3.2", 100300209999},
        {"v3.2-nightly7", 100300200007},
        {"v3.9", 100300909999},
        {"v3.10", 100301009999},
        {"v26.1", 2600109999},
        {"v3.2.1", 100300209999},
        {"V3.2", 100300209999},
        {"v", 100000009999},
        {"v3.2-nightly", 100300200000},
        {"3.2", -1},
        {"", -1},
        {nullptr, -1},
        {"x3.2", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(version_key(c.text), c.key) << (c.text ? c.text : "null");
}

TEST(VersionKey, HugeNumbersDoNotOverflow) {
    // Numbers beyond 32 bits are clamped, never wrapped into a small or negative key.
    EXPECT_GT(version_key("v99999999999999999999.99999999999999999-nightly99999999999999"), 0);
    // Both majors end at the same limit, 2147483647, so they give one key.
    EXPECT_EQ(version_key("v99999999999"), version_key("v2147483647"));
}

// Equal keys are not newer, which is why v3.2.1 over v3.2 is 0. A text without a key (-1) loses to
// a valid one, and two such texts tie.
TEST(UpdateNewer, Order) {
    struct {
        const char *a, *b;
        int newer;
    } cases[] = {
        {"v3.2-nightly7", "v3.2", 0},
        {"v3.2", "v3.2-nightly7", 1},
        {"v3.10", "v3.9", 1},
        {"v3.9", "v3.10", 0},
        {"v3.2.1", "v3.2", 0},
        {"v26.1", "v3.2", 0},
        {"v3.2", "", 1},
        {"", "v3.2", 0},
        {"", nullptr, 0},
        {"v3.2", "3.2", 1},
        {"v4.0", "v3.99", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(update_newer(c.a, c.b), c.newer)
            << (c.a ? c.a : "null") << " over " << (c.b ? c.b : "null");
}
