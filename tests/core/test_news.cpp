/*
 * Checks how release news is gathered: from the JSON list of releases, from the text of notes
 * files, and from a folder of such notes. It climbs from the string reader to the list scan, then
 * from the title of one note to the listing of a folder and the retitling of fetched items. Inputs
 * are copied into blocks of their exact size and outputs are mostly filled with '#' beforehand, so
 * overruns, missing NULs and stray writes show. Items are compared as `tag|date|title` strings.
 * The tests of notes work on real files in a temporary folder, and the last group also moves the
 * process's working folder there.
 */
#include "core/news.h"
#include "platform.h"
#include "test_util.h"
#include "update.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

// An exact-size heap copy (NUL added), so that reading past the end is caught by the
// address sanitizer; a std::string may have spare room after its NUL.
static std::unique_ptr<char[]> exact(std::string_view text) {
    // The length comes from the view, so NUL bytes inside the text are copied as well. `abc` takes
    // 4 bytes, and a read of a fifth is outside the block.
    auto p = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(p.get(), text.data(), text.size());
    p[text.size()] = 0;
    return p;
}

// strnlen stops at the field's size, so a field that lacks its NUL fails the check here instead of
// being read into the next one.
static std::string field(const char *f, size_t size) {
    size_t n = strnlen(f, size);
    EXPECT_LT(n, size) << "a field without its NUL";
    return std::string(f, n);
}

// An empty date leaves two bars side by side, as in `v1||v1`; the items made from local notes look
// like that.
static std::string show(const news_item &it) {
    return field(it.tag, sizeof it.tag) + "|" + field(it.date, sizeof it.date) + "|" +
           field(it.title, sizeof it.title);
}

// Looks at the first n items and no others; n must not be greater than the size of the vector.
static std::vector<std::string> show_all(const std::vector<news_item> &items, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(show(items[static_cast<size_t>(i)]));
    return out;
}

// --- json_string ------------------------------------------------------------

struct json_read {
    // What was written before the NUL.
    std::string out;
    // The text from the cursor on, which shows whether the closing quote was taken too.
    std::string rest;
};

// Reads `in` (the text after an opening quote) into a buffer of exactly out_size bytes.
static json_read read_json(std::string_view in, size_t out_size) {
    auto text = exact(in);
    auto out = std::make_unique<char[]>(out_size);
    // make_unique zeroes the block, which would pass for a properly ended empty string. The '#'
    // fill makes a missing NUL fail in field(), so out_size must be at least 1 here.
    std::memset(out.get(), '#', out_size);
    const char *cursor = text.get();
    json_string(&cursor, out.get(), out_size);
    // The cursor may come to rest on the final NUL, as it does when the string is never closed,
    // but not beyond it.
    EXPECT_GE(cursor, text.get());
    EXPECT_LE(cursor, text.get() + in.size());
    return {field(out.get(), out_size), cursor};
}

TEST(JsonString, Reads) {
    struct {
        std::string in;
        size_t out_size;
        std::string out, rest;
    } cases[] = {
        {"abc\",\"next\"", 64, "abc", ",\"next\""},
        {"\"", 64, "", ""},
        {"a\\nb\\rc\\td\"x", 64, "a b c d", "x"},
        {"\\u00e9x\"z", 64, "?x", "z"},
        {"\\u0041\\u0042\"", 64, "??", ""},
        {"\\ud83d\\ude00!\"", 64, "?!", ""},        // a surrogate pair is one character
        {"\\ud83d\\u0041\\ude00\"", 64, "???", ""}, // halves that pair with nothing
        {"ab\\u12", 64, "ab?", ""},                 // fewer than four left
        {"\\u", 64, "?", ""},
        {"\\\"\\\\\\/\"", 64, "\"\\/", ""},
        {"\\b\\f\\x\\'\"", 64, "bfx'", ""},
        {"abc\\", 64, "abc\\", ""}, // a backslash that ends the text
        {"\\", 64, "\\", ""},
        {"\\\\\"after", 64, "\\", "after"},
        {"never closed", 64, "never closed", ""},
        {"", 64, "", ""},
        {"caf\xc3\xa9 \xe2\x82\xac\"", 64, "caf\xc3\xa9 \xe2\x82\xac", ""},
        {"]}{[:,t\"]", 64, "]}{[:,t", "]"},
        {"abcdef\"x", 4, "abc", "x"},
        {"ab\\ncd\"x", 4, "ab ", "x"},
        {"\xc3\xa9\xc3\xa9\"", 4, "\xc3\xa9\xc3", ""}, // a character may be cut
        {"abc\"x", 1, "", "x"},
    };
    for (const auto &c : cases) {
        json_read r = read_json(c.in, c.out_size);
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.rest, c.rest) << c.in;
    }
}

TEST(JsonString, SkipsWithoutOut) {
    // The escaped quote is part of the string. A skip that stopped there would leave the cursor at
    // ` me",rest`.
    auto text = exact("skip \\\" me\",rest");
    const char *cursor = text.get();
    json_string(&cursor, nullptr, 0);
    EXPECT_STREQ(cursor, ",rest");

    char out[4] = "xyz";
    cursor = text.get();
    json_string(&cursor, out, 0);
    EXPECT_STREQ(cursor, ",rest");
    EXPECT_STREQ(out, "xyz") << "no room at all: nothing written";

    // Both a null cursor and a null pointer to the cursor must be accepted, and the cursor then
    // stays null.
    cursor = nullptr;
    json_string(&cursor, out, sizeof out);
    json_string(nullptr, out, sizeof out);
    EXPECT_EQ(cursor, nullptr);
}

// --- news_from_github -------------------------------------------------------

// One release object as the REST API writes it. Fields hold JSON values; null leaves the
// key out. An author before and assets after carry keys of the same names.
struct rel {
    // The inner quotes belong to the JSON value. A value without them, such as the `42` one case
    // gives as a name, is not a string.
    const char *tag = "\"v1.0\"";
    const char *name = "null";
    const char *published = "\"2024-05-01T10:00:00Z\"";
    const char *draft = "false";
    const char *prerelease = "false";
    // Raw JSON placed after the release's own fields, so a key repeated here is the later one. It
    // must end in a comma, because the assets follow it directly.
    const char *extra = "";
};

static std::string json(const rel &r) {
    std::string s = "{\"url\":\"https://api.github.com/repos/o/r/releases/1\",\"id\":101,"
                    "\"author\":{\"login\":\"bot\",\"name\":\"Bot\",\"tag_name\":\"v99.0\","
                    "\"draft\":true,\"site_admin\":false},";
    // The comma can always be added, since assets and body come after these fields.
    auto add = [&](const char *key, const char *value) {
        if (value) s += std::string("\"") + key + "\":" + value + ",";
    };
    add("tag_name", r.tag);
    add("name", r.name);
    add("draft", r.draft);
    add("prerelease", r.prerelease);
    add("published_at", r.published);
    s += r.extra;
    // The assets come after the release's own keys, and a later value wins. A scan that took
    // nested keys for the release's own would therefore report `pack.zip` as the name and `v98` as
    // the tag. The body holds unbalanced braces and brackets and escaped quotes, which must not
    // count as structure while inside a string.
    s += "\"assets\":[{\"name\":\"pack.zip\",\"tag_name\":\"v98\",\"size\":5}],"
         "\"body\":\"## Fixes }{ ][ \\\"quoted\\\" \\\\\"}";
    return s;
}

// The text is longer than the opening bracket once a release has been added, so a comma goes
// before each release but the first. The values are copied into the result, so the pointers in a
// rel need to live only until this returns.
static std::string list(std::initializer_list<rel> releases) {
    std::string s = "[";
    for (const rel &r : releases) s += (s.size() > 1 ? "," : "") + json(r);
    return s + "]";
}

static std::vector<std::string> scan(std::string_view text, int max) {
    auto copy = exact(text);
    // There is room for one item even when max is 0 or negative, so the call still gets a real
    // array and the count is what is tested.
    std::vector<news_item> items(static_cast<size_t>(std::max(max, 1)));
    int n = news_from_github(copy.get(), items.data(), max);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, std::max(max, 0));
    return show_all(items, n);
}

static const std::string SIX = list({
    {.tag = "\"v5.0\"", .name = "\"Five\"", .draft = "true"},
    {.tag = "\"v4.0\"", .name = "\"Four\"", .prerelease = "true"},
    {.tag = "\"v3.2\"", .name = "\"Three two\""},
    {.tag = "\"v3.10\"", .name = "\"Three ten\"", .published = "\"2024-06-30T23:59:59Z\""},
    {.tag = "\"v3.1\"", .name = "\"Three one\""},
    {.tag = "\"v3.0\"", .name = "\"Three\""},
});

// A tag must start with a small `v`, and one with a slash, a backslash, a colon or `..` is left
// out; the NewsTitles tests show the tag becoming part of a file name. The date is the first ten
// characters of published_at, fewer if it is shorter, and empty if it is missing. A name that is
// missing, empty or not a string is replaced by the tag.
TEST(NewsFromGithub, ReleaseList) {
    // A 159-byte value in a key the scan has no use for; the comma at its end is the one `extra`
    // needs.
    static const std::string pad = "\"note\":\"" + std::string(159, 'x') + "\",";
    static const std::string title200 = "\"" + std::string(200, 't') + "\"";
    // 158 bytes and a two-byte character make 160, one more than the 159 a title can hold. The cut
    // must make room for the three bytes of the ellipsis, so 156 letters stay: 156 + 3 = 159.
    static const std::string title158e = "\"" + std::string(158, 'e') + "\xc3\xa9\"";
    std::string e_acute_85, e_acute_78;
    // 85 characters of two bytes make 170 bytes, too long for a title. The 78 characters below
    // take 156 bytes and are what remains in front of the ellipsis.
    for (int i = 0; i < 85; ++i) e_acute_85 += "\xc3\xa9";
    for (int i = 0; i < 78; ++i) e_acute_78 += "\xc3\xa9";
    static const std::string title170 = "\"" + e_acute_85 + "\"";
    // 170 bytes again. The cut at 156 would leave six spaces before the ellipsis, and they are
    // dropped, so the expected title has the 150 letters alone.
    static const std::string title_spaces =
        "\"" + std::string(150, 'w') + std::string(20, ' ') + "\"";
    // `what` names the case when it fails, and `max` is the room offered to the scan. Most lists
    // are built with list(); the few written out by hand need a layout that json() can't produce,
    // such as a literal right before a closing brace.
    struct {
        const char *what;
        std::string json;
        int max;
        std::vector<std::string> want;
    } cases[] = {
        {"drafts and pre-releases left out, list order kept",
         SIX,
         3,
         {"v3.2|2024-05-01|Three two", "v3.10|2024-06-30|Three ten", "v3.1|2024-05-01|Three one"}},
        {"max 1", SIX, 1, {"v3.2|2024-05-01|Three two"}},
        {"fewer than max",
         SIX,
         10,
         {"v3.2|2024-05-01|Three two", "v3.10|2024-06-30|Three ten", "v3.1|2024-05-01|Three one",
          "v3.0|2024-05-01|Three"}},
        {"tags that don't look like versions",
         list({{.tag = "\"3.1\""},
               {.tag = "\"V3.1\""},
               {.tag = "\"v3/1\""},
               {.tag = "\"v3\\/1\""},
               {.tag = "\"v3\\\\1\""},
               {.tag = "\"v3:1\""},
               {.tag = "\"v3..1\""},
               {.tag = "\"\""},
               {.tag = "null"},
               {.tag = nullptr},
               {.tag = "\"release-v3\""},
               {.tag = "\"v3.1.2\""},
               {.tag = "\"v3.2-nightly7\""},
               {.tag = "\"v.1.\""}}),
         20,
         {"v3.1.2|2024-05-01|v3.1.2", "v3.2-nightly7|2024-05-01|v3.2-nightly7",
          "v.1.|2024-05-01|v.1."}},
        {"a long tag is cut to 23 characters",
         list({{.tag = "\"v1.0-abcdefghijklmnopqrstuvwxyz\""}}),
         3,
         {"v1.0-abcdefghijklmnopqr|2024-05-01|v1.0-abcdefghijklmnopqr"}},
        {"missing names take the tag",
         list({{.tag = "\"v1\"", .name = "\"\""},
               {.tag = "\"v2\"", .name = "null"},
               {.tag = "\"v3\"", .name = nullptr},
               {.tag = "\"v4\"", .name = "42"}}),
         5,
         {"v1|2024-05-01|v1", "v2|2024-05-01|v2", "v3|2024-05-01|v3", "v4|2024-05-01|v4"}},
        {"dates",
         list({{.tag = "\"v1\"", .published = "null"},
               {.tag = "\"v2\"", .published = nullptr},
               {.tag = "\"v3\"", .published = "\"2024\""},
               {.tag = "\"v4\"", .published = "\"2024-05-01T10:00:00.123456789012345678901Z\""}}),
         5,
         {"v1||v1", "v2||v2", "v3|2024|v3", "v4|2024-05-01|v4"}},
        {"escapes and UTF-8 in names",
         list({{.tag = "\"v1\"", .name = "\"Line\\nbreak\\r\\tend\""},
               {.tag = "\"v2\"", .name = "\"caf\\u00e9 ok\""},
               {.tag = "\"v3\"", .name = "\"Caf\xc3\xa9 \xc3\xa9t\xc3\xa9 \xe2\x9c\x93\""},
               {.tag = "\"v4\"", .name = "\"\\\"Quoted\\\" \\\\ \\/ }]\""}}),
         5,
         {"v1|2024-05-01|Line break  end", "v2|2024-05-01|caf? ok",
          "v3|2024-05-01|Caf\xc3\xa9 \xc3\xa9t\xc3\xa9 \xe2\x9c\x93",
          "v4|2024-05-01|\"Quoted\" \\ / }]"}},
        {"titles are cut after a whole character and end in an ellipsis",
         list({{.tag = "\"v1\"", .name = title200.c_str()},
               {.tag = "\"v2\"", .name = title158e.c_str()},
               {.tag = "\"v3\"", .name = title170.c_str()},
               {.tag = "\"v4\"", .name = title_spaces.c_str()}}),
         5,
         {"v1|2024-05-01|" + std::string(156, 't') + "\xe2\x80\xa6",
          "v2|2024-05-01|" + std::string(156, 'e') + "\xe2\x80\xa6",
          "v3|2024-05-01|" + e_acute_78 + "\xe2\x80\xa6",
          "v4|2024-05-01|" + std::string(150, 'w') + "\xe2\x80\xa6"}},
        {"a title of exactly 159 bytes is whole",
         list({{.tag = "\"v1\"", .name = ("\"" + std::string(159, 'k') + "\"").c_str()}}),
         3,
         {"v1|2024-05-01|" + std::string(159, 'k')}},
        {"emoji with selectors pass; a surrogate pair escape is one mark",
         list({{.tag = "\"v1\"", .name = "\"\xe2\x9c\x8f\xef\xb8\x8f Docs\""},
               {.tag = "\"v2\"", .name = "\"\\ud83d\\ude80 Launch \\ud83d x\""}}),
         3,
         {"v1|2024-05-01|\xe2\x9c\x8f\xef\xb8\x8f Docs", "v2|2024-05-01|? Launch ? x"}},
        {"nested keys are not the release's",
         list({{.tag = "\"v1\"",
                .name = "\"Own\"",
                .extra = "\"uploader\":{\"name\":\"Evil\",\"tag_name\":\"v0.1\","
                         "\"prerelease\":true,\"draft\":true},\"list\":[\"name\",\"x\"],"},
               {.tag = nullptr, .name = "\"Only nested tags\""}}),
         3,
         {"v1|2024-05-01|Own"}},
        {"a key given twice takes the later value",
         list({{.tag = "\"v1\"", .name = "\"First\"", .extra = "\"name\":\"Second\","},
               {.tag = "\"v2\"", .extra = "\"draft\":true,"},
               {.tag = "\"v3\"", .draft = "true", .extra = "\"draft\":false,"},
               {.tag = "\"v4\"", .extra = "\"tag_name\":\"bad\","}}),
         5,
         {"v1|2024-05-01|Second", "v3|2024-05-01|v3"}},
        {"keys are compared whole and case-sensitively",
         list({{.tag = "\"v1\"",
                .extra = "\"Draft\":true,\"drafts\":true,\"prerelease_x\":true,"
                         "\"Name\":\"No\",\"names\":\"No\",\"tag\":\"x\","}}),
         3,
         {"v1|2024-05-01|v1"}},
        {"a long key doesn't stand for its beginning",
         list({{.tag = "\"v1\"", .extra = "\"prerelease_but_longer_than_any_key_is\":true,"}}),
         3,
         {"v1|2024-05-01|v1"}},
        {"literals just before the end of an object",
         "[{\"tag_name\":\"v1\",\"draft\":false},{\"tag_name\":\"v2\",\"prerelease\":true},"
         "{\"draft\":null,\"tag_name\":\"v3\",\"prerelease\":false},"
         "{\"tag_name\":\"v4\",\"draft\":true,\"prerelease\":true},{\"tag_name\":\"v5\"}]",
         5,
         {"v1||v1", "v3||v3", "v5||v5"}},
        {"pretty-printed",
         "[\n  {\n    \"tag_name\": \"v3.2\",\n    \"name\": \"Patch\",\n    \"draft\": false,\n"
         "    \"prerelease\": false,\n    \"published_at\": \"2024-06-02T08:00:00Z\",\n"
         "    \"assets\": [\n      { \"name\": \"x\" }\n    ]\n  }\r\n]\n",
         3,
         {"v3.2|2024-06-02|Patch"}},
        {"a nested value ends the expectation even without a comma after it",
         "[{\"tag_name\":\"v1\",\"a\":{} \"name\":\"X\"},"
         "{\"tag_name\":\"v2\",\"b\":[1] \"draft\":true}]",
         3,
         {"v1||X"}},
        {"a lone object is not a list", json({.tag = "\"v1\""}), 3, {}},
        {"releases nested one level too deep", "[" + list({{.tag = "\"v1\""}}) + "]", 3, {}},
        {"strings and numbers between releases",
         "[\"v7\",12,true,null," + json({.tag = "\"v1\""}) + ",\"x\"]",
         3,
         {"v1|2024-05-01|v1"}},
        {"a long note doesn't disturb the fields",
         list({{.tag = "\"v1\"", .name = "\"N\"", .extra = pad.c_str()}}),
         3,
         {"v1|2024-05-01|N"}},
    };
    for (const auto &c : cases) EXPECT_EQ(scan(c.json, c.max), c.want) << c.what;
}

TEST(NewsFromGithub, NothingToScan) {
    // One item is enough although 3 is passed, because none of these calls may store anything. The
    // '#' fill makes a write to it visible.
    news_item items[1];
    std::memset(items, '#', sizeof items);
    // SIX would yield releases, so the zero results below come from the size or the null array and
    // not from a text without news.
    auto text = exact(SIX);
    EXPECT_EQ(news_from_github(nullptr, items, 3), 0);
    EXPECT_EQ(news_from_github("", items, 3), 0);
    EXPECT_EQ(news_from_github(text.get(), items, 0), 0);
    EXPECT_EQ(news_from_github(text.get(), items, -1), 0);
    EXPECT_EQ(news_from_github(text.get(), nullptr, 3), 0);
    EXPECT_EQ(items[0].tag[0], '#') << "nothing written";
}

// The scan reads the text once from the front, so a text cut anywhere yields a leading part
// of what the whole text yields, and never reads past the cut.
TEST(NewsFromGithub, CutAnywhere) {
    std::string whole = list({
        {.tag = "\"v3.2\"", .name = "\"Two \\u00e9 \\\"q\\\"\""},
        {.tag = "\"v3.1\"", .draft = "true"},
        {.tag = "\"v3.0\"", .name = "null", .published = "null"},
        {.tag = "\"v2.9\"", .prerelease = "false"},
    });
    // The draft v3.1 drops out, so three of the four releases remain.
    std::vector<std::string> full = scan(whole, 10);
    ASSERT_EQ(full.size(), 3u);
    // The loop includes 0 and the full length. Each cut is copied to a block of its own size, so
    // the text really ends there.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        std::vector<std::string> part = scan(std::string_view(whole).substr(0, cut), 10);
        // This has to stop the test: std::equal below takes its length from `part` and would run
        // past the end of `full` if `part` were longer.
        ASSERT_LE(part.size(), full.size()) << cut;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin())) << cut;
    }
}

// A release counts when its closing brace is reached, so `[{"tag_name":"v1"}` gives 1 without the
// final bracket, and the same text without the brace gives 0. The results fit one depth count for
// both kinds of bracket: in the case with `,]},` the `]` leaves the release and the `}` leaves the
// list, so v2 is no longer inside a list and the answer is 0.
TEST(NewsFromGithub, MalformedTextNeverStopsEarlyOrOverruns) {
    struct {
        std::string text;
        int want;
    } cases[] = {
        {"[{\"tag_name\":\"v1\"}", 1},
        {"[{\"tag_name\":\"v1\"", 0},
        {"[{\"tag_name\":\"v1", 0},
        {"[{\"tag_name\":\"v1\\", 0},
        {"[{\"tag_name\":\"v1\\u", 0},
        {"[{\"tag_name\":\"v1\\u00", 0},
        {"[{\"draft\":t", 0},
        {"[{\"draft\":", 0},
        {"[{\"draft\"", 0},
        {"[{:::,,,\"tag_name\"::\"v1\"}]", 1},
        {"[{\"tag_name\":\"v1\",]},{\"tag_name\":\"v2\"}]", 0},
        {"[{\"name\":\"\\u12\"}],{\"tag_name\":\"v1\"}]", 0}, // \u takes the closing quote
        {"[{\"tag_name\":\"v1\",\"draft\":nope ]nope}", 1},   // skipped up to the brace
        {"[{\"tag_name\":\"v1\",\"draft\":falsy}, {\"tag_name\":\"v2\"}]", 2},
        {"\"", 0},
        {"\\", 0},
        {"[", 0},
        {"{", 0},
        {"}", 0},
        {"]]]]", 0},
        {"[{}]", 0},
        {"[{\"tag_name\":\"v1\"][}]", 0}, // the "]" already ended the release
        {"[{\"tag_name\":\"v1\"}[}]", 1}, // and a completed one completes only once
        {"\xff\xfe\x80[{\"tag_name\":\"v1\"}\x01]", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan(c.text, 3).size(), static_cast<size_t>(c.want)) << c.text;
}

TEST(NewsFromGithub, LargestList) {
    // The longest text tried here, in bytes; the cut list below is resized to exactly this.
    const size_t MiB = 1048576;
    // Drafts with long notes up to the last few bytes; the releases that count come last.
    static const std::string pad = "\"notes\":\"" + std::string(4000, 'z') + " }{ ][\",";
    // Over 4000 bytes, with loose brackets at the end of the string that must not move the depth.
    std::string text = "[";
    // A round adds one draft of somewhat more than 4000 bytes. Stopping 6000 bytes short of the
    // limit leaves room for the last of them and for the two releases that count; the check below
    // confirms it.
    while (text.size() < MiB - 6000)
        text += json({.tag = "\"v9.0\"", .draft = "true", .extra = pad.c_str()}) + ",";
    text += json({.tag = "\"v3.0\""}) + "," + json({.tag = "\"v2.0\""}) + "]";
    ASSERT_LE(text.size(), MiB);
    EXPECT_EQ(scan(text, 3),
              (std::vector<std::string>{"v3.0|2024-05-01|v3.0", "v2.0|2024-05-01|v2.0"}));

    // A list cut off by the size limit keeps what it completed.
    std::string many = "[";
    while (many.size() < MiB + 1000) many += json({.tag = "\"v1.0\""}) + ",";
    // The cut may fall anywhere inside the last release, which is then not counted.
    many.resize(MiB);
    EXPECT_EQ(scan(many, 3).size(), 3u);
    // A release here takes a few hundred bytes, so 1 MiB holds well over 1000 complete ones. The
    // large max keeps the array from being what ends the scan.
    EXPECT_GT(scan(many, 100000).size(), 1000u);

    // None of these ever completes a release. Repeated, the first two open more than a million
    // levels, the lone quotes open and close strings without end, and the last leaves a string
    // open in front of a backslash.
    const std::string fillers[] = {"[", "{", "]", "\"", "\\u", "[{\"draft\":", "[{\"a\":\"\\"};
    for (const auto &f : fillers) {
        std::string junk;
        while (junk.size() < MiB) junk += f;
        EXPECT_TRUE(scan(junk, 3).empty()) << f;
    }
}

// --- news_title_from_notes --------------------------------------------------

TEST(NewsTitle, FirstLine) {
    // `size` is the room for the title, its NUL included, and `rc` is 0 when the text has no first
    // line, in which case the title keeps its old value. A heading is dropped up to its colon if
    // the name is in its exact case, a version follows, and the colon is on the same line. Then
    // the first letter is made a capital, also for two-byte letters: \xc3\xa9 becomes \xc3\x89.
    // The signs \xc3\xb7, \xc3\x9f and \xc3\xbf stay as they are. Nothing after the colon still
    // gives 1, with an empty title.
    struct {
        std::string text;
        size_t size;
        int rc;
        std::string want;
    } cases[] = {
        {"", 160, 0, "keep"},
        {" \r\n\t\n  \r", 160, 0, "keep"},
        {std::string("\0abc", 4), 160, 0, "keep"},
        {std::string(" \n\0abc", 6), 160, 0, "keep"},
        {"hello world", 160, 1, "Hello world"},
        {"\n\r\n \t hello  \r\nsecond", 160, 1, "Hello"},
        {"tab\t \r\n", 160, 1, "Tab\t"},
        {"# Velmora Ravere v3.2: heading", 160, 1, "# Velmora Ravere v3.2: heading"},
        {"Velmora Ravere v3.2: fixed things\r\nmore", 160, 1, "Fixed things"},
        {"Velmora Ravere v3.2:", 160, 1, ""},
        {"Velmora Ravere v3.2:   \r\nnext", 160, 1, ""},
        {"Velmora Ravere v3.2:  a: b", 160, 1, "A: b"},
        {"Velmora Ravere v3.2:\tx", 160, 1, "\tx"},
        {"  \nVelmora Ravere v3.2: x", 160, 1, "X"},
        {"Velmora Ravere v3.2 without colon", 160, 1, "Velmora Ravere v3.2 without colon"},
        {"Velmora Ravere v3.2\nnext: line", 160, 1, "Velmora Ravere v3.2"},
        {"Velmora Ravere: x", 160, 1, "Velmora Ravere: x"},
        {"VELMORA RAVERE v3: x", 160, 1, "VELMORA RAVERE v3: x"},
        {"velmora Ravere v3: x", 160, 1, "Velmora Ravere v3: x"},
        {"\xc3\xa9t\xc3\xa9 fini", 160, 1, "\xc3\x89t\xc3\xa9 fini"},
        {"Velmora Ravere v3: \xc3\xa0 jour", 160, 1, "\xc3\x80 jour"},
        {"\xc3\xbe", 160, 1, "\xc3\x9e"},
        {"\xc3\xb7 sign", 160, 1, "\xc3\xb7 sign"},
        {"\xc3\xbf", 160, 1, "\xc3\xbf"},
        {"\xc3\x9f", 160, 1, "\xc3\x9f"},
        {"\xc3\x89t\xc3\xa9", 160, 1, "\xc3\x89t\xc3\xa9"},
        {"\xc4\xa1x", 160, 1, "\xc4\xa1x"},
        {"1st", 160, 1, "1st"},
        {"zebra", 160, 1, "Zebra"},
        {"{x", 160, 1, "{x"},
        {"`x", 160, 1, "`x"},
        {std::string("ab\0cd", 5), 160, 1, "Ab"},
        {"\xff\xfe\x01\x02 bin\r\n", 160, 1, "\xff\xfe\x01\x02 bin"},
        {std::string(300, 'y'), 160, 1, "Y" + std::string(155, 'y') + "\xe2\x80\xa6"},
        {"abcdef", 4, 1, "Abc"},
        {"\xc3\xa9tait", 2, 1, ""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8, 1, "\xc3\x89\xc3\xa9\xe2\x80\xa6"},
        {"abc", 1, 1, ""},
    };
    // Small sizes show how the cut works. Five two-byte letters in 8 bytes leave 7 for text; the
    // ellipsis takes 3, so two letters stay. In 4 bytes `abcdef` becomes `Abc` without an
    // ellipsis, and in 2 bytes a two-byte letter doesn't fit at all, which gives an empty title
    // and still 1.
    for (const auto &c : cases) {
        auto text = exact(c.text);
        auto title = std::make_unique<char[]>(c.size);
        std::memset(title.get(), '#', c.size);
        // Five bytes are the word and its NUL. The cases with less room start from '#' alone, so a
        // case that expects `keep` needs a size of at least 5.
        if (c.size >= 5) std::memcpy(title.get(), "keep", 5);
        EXPECT_EQ(news_title_from_notes(text.get(), title.get(), c.size), c.rc) << c.text;
        EXPECT_EQ(field(title.get(), c.size), c.want) << c.text;
    }
}

TEST(NewsTitle, NoTextOrNoRoom) {
    char title[8] = "keep";
    EXPECT_EQ(news_title_from_notes(nullptr, title, sizeof title), 0);
    // The result tells whether the text has a first line. It is 1 even when there is no room or no
    // buffer to put the title in.
    EXPECT_EQ(news_title_from_notes("x", title, 0), 1);
    EXPECT_EQ(news_title_from_notes("x", nullptr, 8), 1);
    EXPECT_STREQ(title, "keep");
}

// --- news_local ---------------------------------------------------------------

class NewsLocal : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from `dir`, so it must be declared after it: members are initialised in the order of
    // their declaration.
    std::string notes = dir.file("notes");

    void SetUp() override { fs::create_directories(fs::path(notes) / "fr"); }
    // The name may hold a folder, as `fr/v3.2.md` does. SetUp makes `fr`; a test that wants
    // another language folder creates it first.
    void note(const std::string &name, const std::string &text) {
        write_file((fs::path(notes) / name).string(), text);
    }
    // As in scan(), the array has at least one item, and the count must lie between 0 and max.
    std::vector<std::string> local(const char *language, int max = 3) {
        std::vector<news_item> items(static_cast<size_t>(std::max(max, 1)));
        int n = news_local(notes.c_str(), language, items.data(), max);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, std::max(max, 0));
        return show_all(items, n);
    }
    // The tags in the order news_local must give them: the first `cap` qualifying names as
    // the folder lists them, newest first, equal versions in listing order.
    std::vector<std::string> expected_order(size_t cap) {
        std::vector<std::string> names, tags;
        EXPECT_EQ(plat_list_dir(notes.c_str(), &names), 1);
        for (const auto &n : names) {
            // The shortest name that qualifies has 5 bytes, `v1.md`; the longest has 23 with the
            // extension counted, so a tag here has at most 20.
            bool ok = n.size() >= 5 && n.size() <= 23 && n[0] == 'v' && n.ends_with(".md");
            // The cap applies while names come in listing order, before the sort. Sorting first
            // would pick the newest versions, which is a different set once there are more than
            // `cap` files.
            if (ok && tags.size() < cap) tags.push_back(n.substr(0, n.size() - 3));
        }
        // Where neither version is newer the comparison is false both ways, and the stable sort
        // then keeps the order of the listing.
        std::stable_sort(tags.begin(), tags.end(), [](const auto &a, const auto &b) {
            return update_newer(a.c_str(), b.c_str()) == 1;
        });
        return tags;
    }
};

TEST_F(NewsLocal, NewestFirstInTheChosenLanguage) {
    note("v3.1.md", "Velmora Ravere v3.1: first steps\n\nDetails.");
    note("v3.2.md", "Velmora Ravere v3.2: fixed things\r\n");
    // v3.10 must come before v3.2: the parts of a version are compared as numbers, 10 against 2,
    // and not as text.
    note("v3.10.md", "# Ten\n");
    // The string is split because `c` is a hex digit: written in one piece, the escape \xa9 would
    // swallow the start of the word. This heading also has a space before its colon and is still
    // dropped.
    note("fr/v3.2.md", "Velmora Ravere v3.2 : \xc3\xa9"
                       "crans corrig\xc3\xa9s\n");
    // The name has eight bytes, what remains of `francais-extra` after the cut. It holds a note
    // for v3.1 alone, so the other two titles in that case come from the main folder.
    fs::create_directories(fs::path(notes) / "francais");
    note("francais/v3.1.md", "long code");
    struct {
        const char *language;
        std::vector<std::string> want;
    } cases[] = {
        {nullptr, {"v3.10||# Ten", "v3.2||Fixed things", "v3.1||First steps"}},
        {"", {"v3.10||# Ten", "v3.2||Fixed things", "v3.1||First steps"}},
        {"de", {"v3.10||# Ten", "v3.2||Fixed things", "v3.1||First steps"}},
        {"fr",
         {"v3.10||# Ten",
          "v3.2||\xc3\x89"
          "crans corrig\xc3\xa9s",
          "v3.1||First steps"}},
        // Language codes are cut to eight bytes.
        {"francais-extra", {"v3.10||# Ten", "v3.2||Fixed things", "v3.1||Long code"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(local(c.language), c.want) << (c.language ? c.language : "null");
    EXPECT_EQ(local("fr", 2), (std::vector<std::string>{"v3.10||# Ten", "v3.2||\xc3\x89"
                                                                        "crans corrig\xc3\xa9s"}));
}

TEST_F(NewsLocal, OnlyNotesNamesQualify) {
    const std::string tag20 = "v2.0-" + std::string(15, 'a'); // 23-byte name: the longest
    const std::string tag21 = "v9.0-" + std::string(16, 'a'); // 24 bytes: too long
    for (const std::string &name :
         {std::string("v1.md"), std::string("v.md"), std::string("V8.md"), std::string("v8.txt"),
          std::string("v8.md.bak"), std::string("readme.md"), std::string("x-v8.md"),
          std::string("v8.MD"), tag20 + ".md", tag21 + ".md"})
        note(name, "");
    // Two of the ten files are listed, since the `v` and the extension must be in small letters
    // and the length must fit. The files are empty, so the tag stands in for the title, and v2.0
    // comes before v1 as the newer.
    EXPECT_EQ(local("fr", 10), (std::vector<std::string>{tag20 + "||" + tag20, "v1||v1"}));
}

TEST_F(NewsLocal, BlankOrOddFilesGiveTheTag) {
    note("v1.md", "");
    note("v2.md", " \r\n\t \n");
    // The length is given because the text starts with a NUL; as a plain literal it would be an
    // empty string. A note that starts like this has no title.
    note(std::string("v3.md"), std::string("\0binary", 7));
    note("v4.md", "\xff\xfe\x01 bin\n");
    note("v5.md", "English title");
    note("fr/v5.md", "  \n"); // a blank translation does not fall back here
    // The title is looked for in the first 16383 bytes, all blank here, so the tag is used.
    note("v6.md", std::string(16383, ' ') + "Late");
    // With one blank fewer, the `L` is byte 16383 and is still read, while the rest of the word is
    // not. The title is therefore `L`.
    note("v7.md", std::string(16382, '\n') + "Late");
    EXPECT_EQ(local("fr", 10),
              (std::vector<std::string>{"v7||L", "v6||v6", "v5||v5", "v4||\xff\xfe\x01 bin",
                                        "v3||v3", "v2||v2", "v1||v1"}));
}

TEST_F(NewsLocal, FoldersNamedLikeNotesFiles) {
    // Names are chosen without regard to what they belong to, so this folder is listed under its
    // tag, having no text to give.
    fs::create_directories(fs::path(notes) / "v3.1.md");
    // A translation that can't be read as a file falls back to the main note. A blank one, as in
    // the test before, does not.
    fs::create_directories(fs::path(notes) / "fr" / "v3.0.md");
    note("v3.0.md", "old one");
    EXPECT_EQ(local("fr"), (std::vector<std::string>{"v3.1||v3.1", "v3.0||Old one"}));
}

TEST_F(NewsLocal, EqualVersionsKeepTheFolderOrder) {
    for (const char *name : {"v2-b.md", "v2.md", "v1.md", "v2-a.md", "v3.md", "v2-nope.md"})
        note(name, "");
    // The order of a listing depends on the file system, so the expected tags are worked out from
    // the real folder and not written down.
    std::vector<std::string> want;
    for (const auto &tag : expected_order(128)) want.push_back(tag + "||" + tag);
    EXPECT_EQ(local("", 10), want);
}

TEST_F(NewsLocal, OnlyTheFirst128NotesFilesTakePart) {
    for (int i = 0; i < 200; ++i) {
        // The pair i % 40 and i / 40 is different for each i below 200, so 200 notes are made: i =
        // 123 gives v3.3.md.
        note("v" + std::to_string(i % 40) + "." + std::to_string(i / 40) + ".md", "t");
        // Twenty files that are not notes; they must not use up any of the 128 places.
        if (i % 10 == 0) note("other" + std::to_string(i) + ".txt", "");
    }
    std::vector<std::string> want = expected_order(128);
    ASSERT_EQ(want.size(), 128u);
    // 1000 is more than the 200 notes, so this list is complete, and its first 128 are the newest
    // of the whole folder.
    std::vector<std::string> all = expected_order(1000);
    all.resize(128);
    // Only meaningful when the folder's own order left some newer version out.
    if (want == all) GTEST_SKIP() << "the folder happened to list the newest first";

    // 300 places are offered, so the stop at 128 is news_local's own limit and not the size of the
    // array.
    std::vector<std::string> got = local(nullptr, 300);
    ASSERT_EQ(got.size(), 128u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i] + "||T") << i;
    EXPECT_EQ(local(nullptr, 3).size(), 3u);
}

TEST_F(NewsLocal, NothingToList) {
    EXPECT_TRUE(local("fr").empty()) << "an empty folder";
    note("v1.md", "x");
    news_item item;
    // One item is passed with a max of 3 below, which works only because nothing may be stored.
    std::memset(&item, '#', sizeof item);
    EXPECT_EQ(news_local(dir.file("missing").c_str(), "", &item, 3), 0);
    // A file where the folder should be gives 0, just as a missing folder does.
    EXPECT_EQ(news_local((fs::path(notes) / "v1.md").string().c_str(), "", &item, 3), 0);
    // The folder now holds a note that qualifies, so this 0 and the next come from the arguments.
    EXPECT_EQ(news_local(notes.c_str(), "", &item, 0), 0);
    EXPECT_EQ(news_local(notes.c_str(), "", nullptr, 3), 0);
    EXPECT_EQ(news_local(nullptr, "", &item, 3), 0);
    EXPECT_EQ(item.tag[0], '#') << "nothing written";
}

// --- news_titles_from_notes ---------------------------------------------------

// Notes are looked up relative to the working folder, so each test moves into its own.
class NewsTitles : public ::testing::Test {
  protected:
    TempDir dir;
    // The working folder belongs to the whole process. If it were not put back, later tests would
    // look up relative paths in this test's folder.
    std::string old_cwd;

    void SetUp() override {
        // The old folder has to be saved before the move below, since TearDown goes back to it.
        ASSERT_EQ(plat_get_cwd(&old_cwd), 1);
        fs::create_directories(dir.path() / "notes" / "fr");
        ASSERT_EQ(plat_set_cwd(dir.utf8().c_str()), 1);
    }
    void TearDown() override { EXPECT_EQ(plat_set_cwd(old_cwd.c_str()), 1); }
    // The cases of a table share one fixture, so notes from one case would otherwise answer for
    // the next. The `fr` folder is made again because write_file is given paths inside it.
    void clear_notes() {
        fs::remove_all(dir.path() / "notes");
        fs::create_directories(dir.path() / "notes" / "fr");
    }
};

// The fixed date lets the tests see that a new title leaves the date alone. The bytes beyond the
// strings are zero, and snprintf cuts what is too long for a field.
static news_item fetched(const char *tag, const char *title) {
    news_item it{};
    std::snprintf(it.tag, sizeof it.tag, "%s", tag);
    std::snprintf(it.date, sizeof it.date, "2024-05-01");
    std::snprintf(it.title, sizeof it.title, "%s", title);
    return it;
}

TEST_F(NewsTitles, TranslationThenEnglishThenKept) {
    struct file {
        const char *path;
        std::string text;
        // True puts a folder at `path`, and `text` is then not used.
        bool folder = false;
    };
    // The title comes from the translation, then from the main note, and otherwise the fetched one
    // stays. A blank translation does fall back here, unlike in news_local. An empty title after
    // the heading's colon counts as found and replaces the fetched one. The last two cases mark
    // the end of what is read: after 4094 spaces the `L` is byte 4095 and is used, after 4095
    // spaces nothing is left to find.
    struct {
        const char *what;
        std::vector<file> files;
        const char *language;
        std::string want;
    } cases[] = {
        {"no notes", {}, "fr", "Fetched"},
        {"English only",
         {{"notes/v3.2.md", "Velmora Ravere v3.2: fixed things"}},
         "fr",
         "Fixed things"},
        {"translation first",
         {{"notes/v3.2.md", "english"},
          {"notes/fr/v3.2.md", "fran\xc3\xa7"
                               "ais"}},
         "fr",
         "Fran\xc3\xa7"
         "ais"},
        {"blank translation falls back",
         {{"notes/v3.2.md", "english"}, {"notes/fr/v3.2.md", " \r\n"}},
         "fr",
         "English"},
        {"both blank", {{"notes/v3.2.md", ""}, {"notes/fr/v3.2.md", "\n"}}, "fr", "Fetched"},
        {"no language", {{"notes/fr/v3.2.md", "french"}}, "", "Fetched"},
        {"null language", {{"notes/fr/v3.2.md", "french"}}, nullptr, "Fetched"},
        {"language without a folder", {{"notes/v3.2.md", "english"}}, "de", "English"},
        {"nothing after the colon", {{"notes/v3.2.md", "Velmora Ravere v3.2:\n"}}, "", ""},
        {"translation as a folder",
         {{"notes/v3.2.md", "english"}, {"notes/fr/v3.2.md", "", true}},
         "fr",
         "English"},
        {"English as a folder", {{"notes/v3.2.md", "", true}}, "fr", "Fetched"},
        {"title within the first 4095 bytes",
         {{"notes/v3.2.md", std::string(4094, ' ') + "Late"}},
         "",
         "L"},
        {"title beyond the first 4095 bytes",
         {{"notes/v3.2.md", std::string(4095, ' ') + "Late"}},
         "",
         "Fetched"},
    };
    for (const auto &c : cases) {
        clear_notes();
        for (const auto &f : c.files) {
            // The paths are relative, so they land in the temporary folder that SetUp moved into,
            // where the call also looks.
            if (f.folder)
                fs::create_directories(f.path);
            else
                write_file(f.path, f.text);
        }
        news_item item = fetched("v3.2", "Fetched");
        news_titles_from_notes(&item, 1, c.language);
        EXPECT_EQ(show(item), "v3.2|2024-05-01|" + c.want) << c.what;
    }
}

TEST_F(NewsTitles, OnlyTheFirstCountItems) {
    write_file("notes/v1.md", "one");
    write_file("notes/v2.md", "two");
    auto items = std::make_unique<news_item[]>(2);
    items[0] = fetched("v1", "Fetched 1");
    items[1] = fetched("v2", "Fetched 2");
    // Both items have notes, so a count of 0 or -1 that was not respected would change the title.
    for (int count : {0, -1}) {
        news_titles_from_notes(items.get(), count, "fr");
        EXPECT_EQ(show(items[0]), "v1|2024-05-01|Fetched 1") << count;
    }
    // With a count of 1 the second item keeps its fetched title although notes/v2.md is there.
    news_titles_from_notes(items.get(), 1, "fr");
    EXPECT_EQ(show(items[0]), "v1|2024-05-01|One");
    EXPECT_EQ(show(items[1]), "v2|2024-05-01|Fetched 2");
    news_titles_from_notes(items.get(), 2, "");
    EXPECT_EQ(show(items[1]), "v2|2024-05-01|Two");
    // A null array must be accepted even with a count above 0.
    news_titles_from_notes(nullptr, 3, "fr");
}
