/*
 * Checks how ui_lang_load reads a translation file from lang/ and how ui_tr then answers. A test
 * writes a small file into a temporary project folder, loads a language by number, and compares
 * the report on standard error, the number of texts held and the translations. The loaded table
 * belongs to the process, not to the fixture, so a load must replace what the load before it left.
 * Paths are relative, so the working folder has to be the temporary one before a load.
 */
#include "platform.h"
#include "test_util.h"
#include "uitext.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A project folder with a lang/ folder as the working folder; the table is emptied after.
class UiText : public ::testing::Test {
  protected:
    TempDir dir;
    std::string old_cwd;

    void SetUp() override {
        // The old folder has to be read before the change below, since TearDown returns to it. A
        // fatal failure here makes GoogleTest skip the test body.
        ASSERT_EQ(plat_get_cwd(&old_cwd), 1);
        fs::create_directory(dir.path() / "lang");
        ASSERT_EQ(plat_set_cwd(dir.utf8().c_str()), 1);
    }
    void TearDown() override {
        ui_lang_load(1);
        EXPECT_EQ(plat_set_cwd(old_cwd.c_str()), 1);
    }
    void lang_file(const char *name, const std::string &text) {
        write_file(dir.file(std::string("lang/") + name + ".txt"), text);
    }
    // Loads a language and gives what it printed on standard error.
    static std::string load(int language) {
        // GoogleTest allows one capture of standard error at a time, and GetCapturedStderr ends
        // it, so the two calls must stay paired around the load.
        testing::internal::CaptureStderr();
        ui_lang_load(language);
        return testing::internal::GetCapturedStderr();
    }
};

// Copies the answer into a std::string. For an unknown text ui_tr gives back the pointer it was
// passed, which may belong to a temporary argument. Tests that compare pointers therefore call
// ui_tr directly.
std::string tr(const std::string &english) {
    return ui_tr(english.c_str());
}

} // namespace

// An english.txt with a false translation is laid out as bait: had it been read, Pause would come
// back as Not English.
TEST_F(UiText, EnglishReadsNoFile) {
    lang_file("english", "en = Pause\nfr = Not English\n");
    lang_file("french", "en = Pause\nfr = Pause FR\n");
    // Languages 2 to 5 have files. 1 is English, and 9, 0, -3 and 6 lie outside the range and must
    // be treated, and reported by ui_lang, as 1.
    for (int language : {1, 9, 0, -3, 6}) {
        // French goes in first each time, so the checks below also show that switching to English
        // drops a filled table.
        ASSERT_EQ(load(2), "uitext: lang/french.txt, 1 texts\n");
        EXPECT_EQ(load(language), "") << language;
        EXPECT_EQ(ui_lang(), 1) << language;
        const char *text = "Pause";
        // With const char pointers EXPECT_EQ compares addresses, not letters: the very pointer
        // passed in must come back.
        EXPECT_EQ(ui_tr(text), text) << language;
        EXPECT_EQ(ui_lang_count(), 0u);
        EXPECT_EQ(ui_lang_capacity(), 0u);
    }
    EXPECT_EQ(ui_tr(nullptr), nullptr);
}

TEST_F(UiText, EachLanguageHasItsFile) {
    struct {
        int language;
        const char *file, *translation;
    } cases[] = {
        {2, "french", "Pause (fr)"},
        {3, "german", "Pause (de)"},
        {4, "italian", "Pause (it)"},
        {5, "spanish", "Pause (es)"},
    };
    // All four files exist before the first load, and their translations differ, so reading the
    // wrong one shows.
    for (const auto &c : cases) lang_file(c.file, std::string("en = Pause\nxx = ") + c.translation);
    for (const auto &c : cases) {
        EXPECT_EQ(load(c.language), std::string("uitext: lang/") + c.file + ".txt, 1 texts\n");
        EXPECT_EQ(ui_lang(), c.language);
        EXPECT_EQ(tr("Pause"), c.translation);
    }
}

TEST_F(UiText, MissingFileKeepsEnglish) {
    lang_file("french", "en = Pause\nfr = Pause FR\n");
    ASSERT_EQ(load(2), "uitext: lang/french.txt, 1 texts\n");
    // The French table must not survive a failed load of German: Pause is English again, yet
    // ui_lang keeps the 3 that was asked for.
    EXPECT_EQ(load(3), "uitext: no lang/german.txt, the menus stay in English\n");
    EXPECT_EQ(ui_lang(), 3);
    const char *text = "Pause";
    EXPECT_EQ(ui_tr(text), text);
    EXPECT_EQ(ui_tr(nullptr), nullptr);
    EXPECT_EQ(ui_lang_count(), 0u);
}

// An en line waits for a translation, and the next translation line uses it up. In the case with
// empty translations, the empty line after Quit uses Quit up, so the later Fin has nothing to
// attach to and the count stays 0. Malformed lines, comments and blank lines leave the waiting
// English alone.
TEST_F(UiText, Parsing) {
    struct {
        const char *what;
        // A std::string rather than a C string because the binary case holds NUL bytes. Its
        // length, 20, is given by hand and must follow a change of the literal, or the text would
        // be cut short or read past its end.
        std::string text;
        // One blank after the equals sign belongs to the syntax, further ones to the text. At the
        // end, a translation keeps no more blanks than its English has: "Volume: " ends in one, so
        // the two after "Volume :" become one, while Fin loses both of its blanks because Quit has
        // none.
        std::vector<std::pair<std::string, std::string>> want; // English, what ui_tr gives
        unsigned count;
    } cases[] = {
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "en = Pause\nfr = Pause FR\n",
         {{"Pause", "Pause FR"}},
         1},
        {"byte-order mark after line 1",
         "# x\n\xEF\xBB\xBF"
         "en = Pause\nfr = Pause FR\n",
         {{"Pause", "Pause"}},
         0},
        {"crlf and no final line end",
         "en = Pause\r\nfr = Pause FR\r\nen = Quit\r\nfr = Fin",
         {{"Pause", "Pause FR"}, {"Quit", "Fin"}},
         2},
        {"comments and blank lines between",
         "en = Pause\n# note\n\nnonsense\nfr = Pause FR\n",
         {{"Pause", "Pause FR"}},
         1},
        {"two English lines lose the first",
         "en = Pause\nen = Quit\nfr = Fin\n",
         {{"Pause", "Pause"}, {"Quit", "Fin"}},
         1},
        {"a second translation is ignored",
         "en = Pause\nfr = Pause FR\nfr = Autre\n",
         {{"Pause", "Pause FR"}},
         1},
        {"a translation without English",
         "fr = Seul\nen = Pause\nfr = Pause FR\n",
         {{"Seul", "Seul"}, {"Pause", "Pause FR"}},
         1},
        {"the later translation wins",
         "en = Pause\nfr = Un\nen = Pause\nfr = Deux\n",
         {{"Pause", "Deux"}},
         1},
        {"any two characters",
         "en = Pause\nde = Pause DE\nen = Quit\n?? = Fin\n",
         {{"Pause", "Pause DE"}, {"Quit", "Fin"}},
         2},
        {"empty translations add nothing",
         "en = Pause\nfr = \nen = Quit\nfr = \r\nfr = Fin\n",
         {{"Pause", "Pause"}, {"Quit", "Quit"}},
         0},
        {"spaces are kept", "en =  Pause  \nfr =  Pause FR \n", {{" Pause  ", " Pause FR "}}, 1},
        {"escapes",
         "en = a\\nb\\tc\\\\d\\qe\\\nfr = A\\nB\\tC\\\\D\\\\nE\\\n",
         {{"a\nb\tc\\dqe\\", "A\nB\tC\\D\\nE\\"}},
         1},
        {"malformed lines",
         "en = Pause\nfr\nfr : x\n#r = x\nenfr = x\nfr = Pause FR\n",
         {{"Pause", "Pause FR"}},
         1},
        {"blanks and tabs around the equals sign",
         "en=Pause\nfr=Pause FR\nen\t=\tQuit\nfr \t= \tFin\nen  =  Menu\nfr  =   Le menu\n",
         {{"Pause", "Pause FR"}, {"Quit", "Fin"}, {" Menu", "  Le menu"}},
         3},
        {"tabs and blanks an editor left at the end",
         "en = Pause\t\nfr = Pause FR \t \nen = Volume: \nfr = Volume :  \nen = Quit\nfr = Fin  \n",
         {{"Pause", "Pause FR"}, {"Volume: ", "Volume : "}, {"Quit", "Fin"}},
         3},
        {"CR alone ends a line",
         "en = Pause\rfr = Pause FR\ren = Quit\r\rfr = Fin\r",
         {{"Pause", "Pause FR"}, {"Quit", "Fin"}},
         2},
        {"bad UTF-8 is kept as bytes",
         "en = \xff\xfe bad \xc3\nfr = \xc3( mauvais\n",
         {{"\xff\xfe bad \xc3", "\xc3( mauvais"}},
         1},
        {"empty file", "", {{"Pause", "Pause"}}, 0},
        {"binary", std::string("\0\0\x01\xff\n\0en = x\nfr = y\n", 20), {{"x", "x"}}, 0},
    };
    for (const auto &c : cases) {
        lang_file("french", c.text);
        std::string out = load(2);
        EXPECT_EQ(out, "uitext: lang/french.txt, " + std::to_string(c.count) + " texts\n")
            << c.what;
        EXPECT_EQ(ui_lang_count(), c.count) << c.what;
        for (const auto &[english, want] : c.want) EXPECT_EQ(tr(english), want) << c.what;
    }
}

// The bytes of a text in each form an editor saves (the text in UTF-16 units).
static std::string saved_as(const std::u16string &text, const std::string &form) {
    if (form == "UTF-8") return plat_utf16_to_utf8(text);
    if (form == "UTF-8 with BOM") return "\xEF\xBB\xBF" + plat_utf16_to_utf8(text);
    bool big = form == "UTF-16 BE";
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces build a string of exactly two bytes, NUL included. For U+00E0 the bytes are
        // 00 E0 in big-endian order and E0 00 in little-endian order; appended as a C string, the
        // zero byte would end the text.
        out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// A French file as Notepad and other editors save it: every encoding, every line end, tabs.
TEST_F(UiText, FilesAsEditorsSaveThem) {
    for (const char *form : {"UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 BE"}) {
        for (const char16_t *end : {u"\n", u"\r\n", u"\r"}) {
            SCOPED_TRACE(std::string(form) + (end[0] == '\n' ? ", LF"
                                              : end[1]       ? ", CRLF"
                                                             : ", CR"));
            std::u16string text = std::u16string(u"# Fran\u00e7ais") + end + u"en\t=\tPause" + end +
                                  u"fr\t=\tPause \u00e0 la fran\u00e7aise\t" + end +
                                  u"en = Volume: %d%%" + end + u"fr = Volume : %d %%" + end +
                                  u"en = Fast forward (hold)" + end + u"fr = \u23e9 Avance" + end;
            lang_file("french", saved_as(text, form));
            EXPECT_EQ(load(2), "uitext: lang/french.txt, 3 texts\n");
            // The literal is split after \xA7 because a hex escape takes in the hex digits that
            // follow, and the a of "aise" is one.
            EXPECT_EQ(tr("Pause"), "Pause \xC3\xA0 la fran\xC3\xA7"
                                   "aise");
            EXPECT_EQ(tr("Volume: %d%%"), "Volume : %d %%");
            EXPECT_EQ(tr("Fast forward (hold)"), "\xE2\x8F\xA9 Avance");
        }
    }
}

// A translation is used when it would make printf read the same arguments: the same conversions
// with the same lengths. Flags, precision and a plain width may differ; a star width may not, as
// it reads an argument. In "50 % off" the percent, blank and o form an octal conversion with the
// blank flag, so "50 % offert" matches while "moins 50 %" doesn't. The two long rows differ by one
// conversion a side and mark where the comparison stops.
TEST_F(UiText, Conversions) {
    struct {
        const char *english, *translation;
        bool accepted;
    } cases[] = {
        {"%d then %s", "%s puis %d", false},
        {"%d then %s", "%2d puis %s", true},
        {"%s", "%d", false},
        {"%s", "texte", false},
        {"text", "%s", false},
        {"%5.1f%%", "%.2f %%", true},
        {"%-*d", "%*d", true},
        {"%-*d", "%d", false},
        // The length is part of a conversion: printf would read another type.
        {"%lu files", "%u fichiers", false},
        {"%lu files", "%lu fichiers", true},
        {"%zu", "%llu", false},
        {"%d", "%ld", false},
        {"%s", "%ls", false},
        {"%hhd", "%3hhd", true},
        // Conversions beyond what is compared: refused, even when they are the same.
        {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
         false},
        {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
         "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
         true},
        {"100%%", "100 %%", true},
        {"50 % off", "50 % offert", true},
        {"50 % off", "moins 50 %", false},
        {"100%", "100 %", true},
        {"%", "%%", true},
        {"%#x", "%x", true},
        {"%s%s", "%s", false},
        // An argument's position is part of what is read, and so is the width's.
        {"%1$d", "%1$s", false},
        {"%1$d", "%2$d", false},
        {"%1$d", "%1$5d", true},
        {"%*2$d", "%*1$d", false},
        // The thousands flag is only a flag; Microsoft's lengths are lengths.
        {"%'d", "%'s", false},
        {"%'d", "%d", true},
        {"%I64d", "%Is", false},
        {"%I64d", "%lld", false},
        {"%I64d", "%I64d", true},
        {"%I32u", "%I32u", true},
        // A conversion the check doesn't know (or one a menu must never pass on) is refused.
        {"%n", "%n", false},
        {"%C", "%C", false},
        {"50 %!", "50 %!", false},
    };
    for (const auto &c : cases) {
        lang_file("french", std::string("# head\nen = ") + c.english + "\nfr = " + c.translation +
                                "\nen = Pause\nfr = Pause FR\n");
        std::string out = load(2);
        if (c.accepted) {
            EXPECT_EQ(out, "uitext: lang/french.txt, 2 texts\n") << c.english;
            EXPECT_EQ(tr(c.english), c.translation) << c.english;
        } else {
            EXPECT_EQ(out, "uitext: lang/french.txt line 3: not the same %-conversions as the "
                           "English, skipped\n"
                           "uitext: lang/french.txt, 1 texts (some skipped)\n")
                << c.english;
            EXPECT_EQ(tr(c.english), c.english) << c.english;
        }
        EXPECT_EQ(tr("Pause"), "Pause FR") << c.english;
    }
}

TEST_F(UiText, LongLinesComeInPiecesAndCountAsLines) {
    std::string long_text(20000, 'a');
    lang_file("french", "en = " + long_text + "\nfr = Long\nen = %d\nfr = %s\nen = Pause\n" +
                            "fr = Pause FR\n");
    // The long line is two pieces, lines 1 and 2; its first piece keeps waiting for a
    // translation, which line 3 gives it.
    EXPECT_EQ(load(2), "uitext: lang/french.txt line 5: not the same %-conversions as the "
                       "English, skipped\n"
                       "uitext: lang/french.txt, 2 texts (some skipped)\n");
    EXPECT_EQ(tr(long_text), long_text);
    EXPECT_EQ(tr(long_text.substr(0, 16383 - 5)), "Long");
    EXPECT_EQ(tr("Pause"), "Pause FR");
}

TEST_F(UiText, TheTableGrowsBeforeItIsHalfFull) {
    // The table may be exactly half full but not beyond: 512 pairs fit in 1024 slots, the 513th
    // doubles it to 2048, and 1025 pairs pass half of 2048 and give 4096.
    struct {
        unsigned pairs, capacity;
    } cases[] = {{1, 1024}, {512, 1024}, {513, 2048}, {600, 2048}, {1025, 4096}};
    for (const auto &c : cases) {
        std::string text;
        for (unsigned i = 0; i < c.pairs; ++i)
            text += "en = text " + std::to_string(i) + "\nfr = texte " + std::to_string(i) + "\n";
        lang_file("italian", text);
        EXPECT_EQ(load(4), "uitext: lang/italian.txt, " + std::to_string(c.pairs) + " texts\n");
        EXPECT_EQ(ui_lang_capacity(), c.capacity) << c.pairs;
        EXPECT_EQ(ui_lang_count(), c.pairs);
        // Looking up all of them shows that entries placed before a doubling are still found after
        // it.
        for (unsigned i = 0; i < c.pairs; ++i)
            ASSERT_EQ(tr("text " + std::to_string(i)), "texte " + std::to_string(i));
        EXPECT_EQ(tr("text " + std::to_string(c.pairs)), "text " + std::to_string(c.pairs));
    }
}

TEST_F(UiText, UnknownTextsComeBackAsTheSamePointer) {
    lang_file("spanish", "en = Pause\nes = Pausa\n");
    load(5);
    const char *texts[] = {"Quit", "", "Paus", "Pause ", "pause"};
    for (const char *t : texts) EXPECT_EQ(ui_tr(t), t) << '"' << t << '"';
    EXPECT_EQ(ui_tr(nullptr), nullptr);
    EXPECT_STREQ(ui_tr("Pause"), "Pausa");
}

TEST_F(UiText, ReloadingFollowsTheFile) {
    lang_file("german", "en = Pause\nde = Pause 1\n");
    load(3);
    EXPECT_EQ(tr("Pause"), "Pause 1");
    // Same language, new contents: the file is read again and its table replaces the old one, so
    // Pause falls back to English.
    lang_file("german", "en = Quit\nde = Ende\n");
    load(3);
    EXPECT_EQ(tr("Pause"), "Pause");
    EXPECT_EQ(tr("Quit"), "Ende");
    EXPECT_EQ(ui_lang_count(), 1u);
}
