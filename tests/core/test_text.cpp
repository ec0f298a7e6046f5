// Tests of the launcher's text table and its lookup.
#include "core/text.h"
#include "platform.h"
#include "update.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The codes run from 1 to 5 in this order. FixedTranslationsAreExact depends on it, since it finds
// a language's column with lang - 1.
const int LANGS[] = {LANG_ENGLISH, LANG_FRENCH, LANG_GERMAN, LANG_ITALIAN, LANG_SPANISH};

// Every test leaves the process-wide language as it found it at start-up.
class TextTest : public ::testing::Test {
  protected:
    // The language is one setting for the whole process, so a test that sets it would otherwise
    // change what tr() returns in the next one. Tests that call tr() without choosing a language
    // count on English from here.
    void SetUp() override { tr_set_language(LANG_ENGLISH); }
    void TearDown() override { tr_set_language(LANG_ENGLISH); }
};

// The printf conversions of a text, in order, each as written ("%s", "%.79s", "%d").
std::vector<std::string> conversions(const char *text) {
    // Walks the text once. Each conversion runs from its percent sign through flags, width and
    // precision, and length letters to the conversion letter, so "%-5d" is kept whole and two
    // texts compare equal only if the specifiers match exactly.
    std::vector<std::string> out;
    for (const char *p = text; *p; ++p) {
        if (*p != '%') continue;
        // A doubled percent sign prints one and takes no argument. Looking one ahead stays inside
        // the string, because at the last character it reads the terminator.
        if (p[1] == '%') {
            // Steps onto the second sign, and the loop's own step then passes it. Without this,
            // the second sign would be taken as the start of a conversion.
            ++p;
            continue;
        }
        // The three scans that follow test *p before strchr, because strchr also finds the
        // terminating zero and would let the scan run past the end.
        const char *start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p && std::strchr("0123456789*.", *p)) ++p;
        while (*p && std::strchr("hlLqjzt", *p)) ++p;
        // The text ended inside a conversion. The mark makes the list differ from that of a whole
        // text, and the break is needed because the loop's step would move beyond the terminator.
        if (!*p) {
            out.push_back(std::string(start) + "<cut>");
            break;
        }
        // p stands on the conversion letter, so p + 1 includes it: "%.199s" comes out with its s.
        out.emplace_back(start, p + 1);
    }
    return out;
}

// Strict UTF-8: the platform's converter turns every malformed byte into U+FFFD.
bool valid_utf8(const char *text) {
    // A text that really contained U+FFFD would be rejected too, which suits a table of readable
    // texts.
    return plat_utf8_to_utf16(text).find(u'\uFFFD') == std::u16string::npos;
}

// The row must exist: tr_key gives null outside the table, and null can't be appended to a string.
// The caller checks the key before it asks for a name.
std::string cell_name(int row, int language) {
    return "row " + std::to_string(row) + " \"" + tr_key(row) + "\" language " +
           std::to_string(language);
}

// Tests the helper itself, since the comparison of translations is worth no more than its reading
// of the conversions. The last case covers a sign cut off at the end of the text.
TEST(TextCheckers, ConversionsAreReadAsPrintfReadsThem) {
    struct {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"plain text", {}},
        {"100%% done", {}},
        {"Update %s", {"%s"}},
        {"HD pack (%d/%d)", {"%d", "%d"}},
        {"%.199s and %-5d and %lu", {"%.199s", "%-5d", "%lu"}},
        {"broken %", {"%<cut>"}},
    };
    for (const auto &c : cases) EXPECT_EQ(conversions(c.text), c.want) << c.text;
}

// The row order and keys are what every caller relies on; the English texts are
// the reference that every translation is checked against.
struct english_row {
    // The lookup key. For the build steps at the end of the table it is the English sentence
    // itself, so rewording such a step means changing the key as well.
    const char *key;
    const char *english;
};

// The size comes from the table under test: too many rows here don't compile, and too few leave
// null entries at the end that fail the comparison. A new row must go in at the same position in
// both tables.
const english_row ENGLISH[TR_ROWS] = {
    {"news", "NEWS"},
    {"nav_all", "see all ›"},
    {"verify", "VERIFY"},
    {"options", "OPTIONS"},
    {"play", "PLAY"},
    {"download", "DOWNLOAD"},
    {"install", "INSTALL"},
    {"st_ready", "Everything is up to date, ready to play!"},
    {"st_offline", "Offline: updates not checked"},
    {"st_updating", "Updating the game…"},
    {"st_building", "Building the game from your ROM…"},
    {"st_pack", "Getting the HD pack…"},
    {"st_failed", "Something went wrong: the reason is above and in launcher.log"},
    {"st_no_updates_here", "Ready to play (updates and the HD pack: Windows only for now)"},
    {"retry", "RETRY"},
    {"options_title", "GAME OPTIONS"},
    {"options_note", "used when the game starts"},
    {"mode_classic", "Classic"},
    {"mode_classic_help", "Like back then on the DS: two screens, the original picture"},
    {"mode_ravere", "Ravere"},
    {"mode_ravere_help", "One wide screen, sharp 3D, HD pack, modern menus"},
    {"mode_note", "The mode sets the whole look of the game at once"},
    {"window", "Display"},
    {"fullscreen", "Full screen"},
    {"windowed", "Window"},
    {"volume", "Volume"},
    {"keys_action", "Action"},
    {"keys_key", "Key"},
    {"keys_key2", "Second key"},
    {"keys_button", "Controller button"},
    {"keys_press_key", "Press a key…"},
    {"keys_press_button", "Press a button…"},
    {"keys_no_pad", "No controller connected"},
    {"keys_help", "Click a key to change it. Saved at once, for the next time the game starts"},
    {"keys_esc_cancels", "Esc cancels. A key used elsewhere swaps with this one"},
    {"err_keys", "Couldn't write controls.ini: the keys are as they were"},
    {"err_controls_line", "controls.ini line %d can't be read: it stays as you wrote it (%s)"},
    {"launcher_size", "Launcher size"},
    {"keys_pad", "Controller buttons"},
    {"keys_keyboard", "Keyboard keys"},
    {"configure", "Set up… ›"},
    {"reset_defaults", "Reset to defaults"},
    {"lang_name", "English"},
    {"dl_waiting", "Waiting"},
    {"dl_update", "Update %s"},
    {"dl_pack", "HD pack (%d/%d)"},
    {"dl_done", "Everything is downloaded"},
    {"in_copy", "Putting the new version in place"},
    {"in_build", "%s"},
    {"in_pack", "HD pack: %d/%d"},
    {"in_done", "Everything is installed"},
    {"offline_news", "Offline: the notes of this version"},
    {"month", "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC"},
    {"update_available", "Version %s is out (updates are off in the settings)"},
    {"st_rom", "Choose your Velmora ROM (European or American, .nds or .zip)"},
    {"choose_rom", "CHOOSE THE ROM"},
    {"rom_title", "Your Velmora ROM"},
    {"rom_copy", "Copying your ROM…"},
    {"rom_bad", "That ROM can't be used (.nds or .zip, readable)"},
    {"err_build", "The build stopped: build/build.log says why"},
    {"err_hdpack", "HD pack: %s"},
    {"err_hdpack_missing", "The HD pack tool is missing: choose Classic in OPTIONS to play now"},
    {"err_hdpack_busy", "The HD pack is already being installed (is the game open?)"},
    {"err_hdpack_local", "The HD pack tool stopped: hd-pack.log in the game folder says why"},
    {"err_build_start", "The build couldn't start"},
    {"err_build_rollback", "%s (to go back to the version before: %s)"},
    {"err_update_damaged", "The downloaded update was damaged: it will be downloaded again"},
    {"err_rom_copy", "Your ROM couldn't be copied (%s)"},
    {"err_rom_too_big", "That file is too large to be a DS ROM (512 MB at most)"},
    {"err_play", "The game couldn't start (%s)"},
    {"err_settings", "settings.ini can't be written: your choice wasn't saved"},
    {"err_settings_read", "settings.ini can't be read: the defaults are shown"},
    {"err_picker",
     "No file window here (zenity or kdialog): put your ROM in the rom folder and press VERIFY"},
    {"start_no_fonts", "The launcher can't start: the fonts folder beside it is missing. Unzip the "
                       "whole folder first, then start the launcher from there."},
    {"start_failed", "The launcher can't open its window, and there is no game to start yet. "
                     "Unzip the whole folder into a folder with a shorter path, then start the "
                     "launcher from there."},
    {"err_thread", "The launcher couldn't start its work: press VERIFY"},
    {"err_download", "Download failed: %s"},
    {"err_github", "GitHub didn't answer (are you online?)"},
    {"net_no_internet", "no internet access (WinHTTP %lu)"},
    {"net_unreachable", "can't reach GitHub (%lu)"},
    {"net_offline", "can't reach GitHub (are you online? error %lu)"},
    {"net_not_found", "not found on GitHub (is the repository public?)"},
    {"net_status", "GitHub answered %lu"},
    {"net_broke", "the download broke off (%lu)"},
    {"net_cut", "the download broke off (%lld of %lld bytes)"},
    {"net_too_big", "the download is too big"},
    {"net_memory", "out of memory"},
    {"net_disk", "couldn't write the download (disk full?)"},
    {"net_bad_address", "bad address"},
    {"net_test_source", "can't reach GitHub (test source)"},
    {"net_version", "the %s version couldn't be read"},
    {"net_version_github", "the %s version on GitHub couldn't be read"},
    {"net_not_zip", "GitHub didn't send a zip file"},
    {"net_folder_error", "couldn't write to the update folder (%lu)"},
    {"net_folder", "couldn't write to the update folder"},
    {"net_path_long", "path too long"},
    {"net_rate_limit", "GitHub's limit of calls for this hour is used up"},
    {"upd_refused", "The update %s holds something the launcher won't install: %s"},
    {"err_not_project",
     "This folder isn't a Velmora Ravere project: put the launcher in the project's game folder"},
    {"err_update_read", "The downloaded update couldn't be read (error %lu): press RETRY"},
    {"arc_name", "its name leads out of the project"},
    {"arc_special", "a device, a pipe or a socket"},
    {"arc_link_out", "a link that leads out of the project (to %s)"},
    {"arc_link_loop", "a link that leads round in a loop or through too many links (to %s)"},
    {"arc_under_link", "it would be written through a link"},
    {"arc_too_big", "the update would unpack to more than 2 GB"},
    {"arc_lies", "it holds more than its header says"},
    {"arc_method", "it is packed in a way the launcher can't check"},
    {"arc_headers", "its two headers don't agree"},
    {"arc_name_line", "its name holds a line break"},
    {"arc_name_long", "a part of its name is too long for this system"},
    {"arc_name_char", "its name holds \"%s\", which Windows doesn't allow in names"},
    {"arc_name_end", "a part of its name ends in a dot or a space, which Windows drops"},
    {"arc_name_device", "its name holds \"%s\", a device name on Windows"},
    {"arc_name_case", "it differs only in letter case from %s"},
    {"net_damaged", "the download was damaged"},
    {"net_refused", "the update holds something that won't be installed: %s"},
    {"news_limit", "GitHub's limit for this hour is used up: the news come back after %s"},
    {"st_rom_drop",
     "Choose your Velmora ROM (European or American, .nds or .zip), or drop it on this window"},
    {"picker_open", "The file window is open"},
    {"menu_add", "Add to the applications menu"},
    {"menu_remove", "Remove from the applications menu"},
    {"err_menu", "Couldn't change the launcher's entry in the applications menu"},
    {"err_old_windows", "This Windows is too old for updates (they need Windows 10 version 1803 "
                        "or later): get the new version from the releases page"},
    {"args_bad", "The launcher takes one ROM file at a time (.nds or .zip): drop only that file "
                 "on it, or start it without anything and choose the ROM in its window."},
    {"upd_taken_back", "%s was taken back; %s is installed"},
    {"upd_here", "The update %s couldn't be put in place here: %s"},
    {"upd_held", "The update %s couldn't be put in place here (%s): it is set aside until a newer "
                 "version or RETRY"},
    {"go_back", "Go back to %s"},
    {"go_back_sure", "Go back to %s and build it again?"},
    {"yes", "YES"},
    {"no", "NO"},
    {"go_back_button", "GO BACK"},
    {"err_build_go_back", "%s (GO BACK puts %s back)"},
    {"in_go_back", "Going back to %s…"},
    {"err_go_back", "Going back failed: %s"},
    {"rom_not_ds", "%s isn't a DS ROM (its header doesn't check out)"},
    {"rom_cut_short", "%s is cut short: it holds less than its header says (copy it again)"},
    {"rom_zip_no_nds", "%s holds no DS ROM (no .nds file inside)"},
    {"rom_copy_named", "Copying your ROM: %s…"},
    {"rom_copy_entry", "Copying your ROM: %s, %s in the zip…"},
    {"log_row", "The launcher's log: its folder"},
    {"err_open", "Couldn't open %s: the system has no program for it"},
    {"ask_close_build", "The build is still running: close anyway?"},
    {"ask_close_update", "The update is still being put in place: close anyway?"},
    {"ask_close_pack", "The HD pack is still being installed: close anyway?"},
    {"ask_close_note", "It stops now; the next start goes on from there"},
    {"ask_close_yes", "CLOSE"},
    {"ask_close_no", "KEEP GOING"},
    {"err_build_reason", "The build stopped: %s"},
    {"Checking the ROM", "Checking the ROM"},
    {"Checking your ROM", "Checking your ROM"},
    {"Extracting the game's code", "Extracting the game's code"},
    {"Recompiling it to C (about a minute)", "Recompiling it to C (about a minute)"},
    {"Compiling (the first time takes a while; later builds only redo what changed)",
     "Compiling (the first time takes a while; later builds only redo what changed)"},
    {"Putting the game folder together", "Putting the game folder together"},
    {"Installing the build tools (MSYS2, one time)",
     "Installing the build tools (MSYS2, one time)"},
    {"Checking the build tools", "Checking the build tools"},
    {"Checking the build tools (the first time may download some)",
     "Checking the build tools (the first time may download some)"},
    {"Done", "Done"},
};

TEST_F(TextTest, RowsHoldTheirKeysAndEnglishTextsInOrder) {
    for (int row = 0; row < TR_ROWS; ++row) {
        // Stops the test at the first missing row, so that a wrong count gives one clear failure
        // and not a long run of them.
        ASSERT_NE(tr_key(row), nullptr) << "row " << row;
        EXPECT_STREQ(tr_key(row), ENGLISH[row].key) << "row " << row;
        EXPECT_STREQ(tr_in(ENGLISH[row].key, LANG_ENGLISH), ENGLISH[row].english) << "row " << row;
        // tr() takes the current language, which SetUp made English, so both ways of looking up
        // must agree.
        EXPECT_STREQ(tr(ENGLISH[row].key), ENGLISH[row].english) << "row " << row;
    }
}

TEST_F(TextTest, FixedTranslationsAreExact) {
    struct {
        const char *key;
        // One text for each language, in the order of LANGS: English, French, German, Italian,
        // Spanish.
        const char *text[5];
    } rows[] = {
        {"lang_name", {"English", "Français", "Deutsch", "Italiano", "Español"}},
        {"month",
         {"JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC",
          "JAN FÉV MAR AVR MAI JUN JUL AOÛ SEP OCT NOV DÉC",
          "JAN FEB MÄR APR MAI JUN JUL AUG SEP OKT NOV DEZ",
          "GEN FEB MAR APR MAG GIU LUG AGO SET OTT NOV DIC",
          "ENE FEB MAR ABR MAY JUN JUL AGO SEP OCT NOV DIC"}},
        {"dl_update",
         {"Update %s", "Mise à jour %s", "Update %s", "Aggiornamento %s", "Actualización %s"}},
        {"dl_pack",
         {"HD pack (%d/%d)", "Pack HD (%d/%d)", "HD-Paket (%d/%d)", "Pacchetto HD (%d/%d)",
          "Paquete HD (%d/%d)"}},
        {"in_build", {"%s", "%s", "%s", "%s", "%s"}},
        {"in_pack",
         {"HD pack: %d/%d", "Pack HD : %d/%d", "HD-Paket: %d/%d", "Pacchetto HD: %d/%d",
          "Paquete HD: %d/%d"}},
        {"update_available",
         {"Version %s is out (updates are off in the settings)",
          "La version %s est sortie (mises à jour désactivées dans les réglages)",
          "Version %s ist da (Updates sind in den Einstellungen aus)",
          "La versione %s è uscita (aggiornamenti disattivati nelle impostazioni)",
          "La versión %s ya salió (actualizaciones desactivadas en los ajustes)"}},
        {"err_hdpack",
         {"HD pack: %s", "Pack HD : %s", "HD-Paket: %s", "Pacchetto HD: %s", "Paquete HD: %s"}},
        {"err_build_rollback",
         {"%s (to go back to the version before: %s)",
          "%s (pour revenir à la version d'avant : %s)", "%s (zurück zur vorigen Version: %s)",
          "%s (per tornare alla versione precedente: %s)",
          "%s (para volver a la versión anterior: %s)"}},
        {"err_rom_copy",
         {"Your ROM couldn't be copied (%s)", "Votre ROM n'a pas pu être copiée (%s)",
          "Dein ROM konnte nicht kopiert werden (%s)", "La tua ROM non è stata copiata (%s)",
          "Tu ROM no se pudo copiar (%s)"}},
        {"err_play",
         {"The game couldn't start (%s)", "Le jeu n'a pas pu démarrer (%s)",
          "Das Spiel konnte nicht starten (%s)", "Il gioco non è partito (%s)",
          "El juego no pudo empezar (%s)"}},
        {"err_download",
         {"Download failed: %s", "Téléchargement impossible : %s", "Download fehlgeschlagen: %s",
          "Download non riuscito: %s", "Descarga fallida: %s"}},
    };
    for (const auto &r : rows) {
        for (int lang : LANGS) {
            // Asked before the language is switched, so from the second language on the current
            // one is still the previous one. This shows that tr_in goes by its argument.
            EXPECT_STREQ(tr_in(r.key, lang), r.text[lang - 1]) << r.key << " language " << lang;
            // tr() has no language argument, so the switch has to come before the next check.
            tr_set_language(lang);
            EXPECT_STREQ(tr(r.key), r.text[lang - 1]) << r.key << " language " << lang;
        }
    }
}

TEST_F(TextTest, EveryCellIsAWholeOneLineTranslation) {
    for (int row = 0; row < TR_ROWS; ++row) {
        const char *key = tr_key(row);
        // The key is read from the table by row number, so a newly added row is covered here
        // without being listed.
        ASSERT_NE(key, nullptr) << "row " << row;
        const char *english = tr_in(key, LANG_ENGLISH);
        for (int lang : LANGS) {
            const std::string where = cell_name(row, lang);
            // tr_in gives English for a language outside the range, so a text coming back doesn't
            // alone prove that the cell is filled. tr_has asks about this very cell.
            EXPECT_EQ(tr_has(row, lang), 1) << where;
            const char *text = tr_in(key, lang);
            // Has to be an assertion that stops the test, because the checks below read through
            // the pointer.
            ASSERT_NE(text, nullptr) << where;
            EXPECT_NE(text[0], '\0') << where;
            EXPECT_EQ(std::strchr(text, '\n'), nullptr) << where;
            EXPECT_EQ(std::strchr(text, '\r'), nullptr) << where;
            for (const char *p = text; *p; ++p) {
                // Plain char may be signed, and then the bytes of "é", 0xC3 0xA9, would be
                // negative and fail the lower bound. As unsigned values they pass, while control
                // bytes and 0x7F don't.
                const auto c = static_cast<unsigned char>(*p);
                EXPECT_TRUE(c >= 0x20 && c != 0x7F) << where << " byte " << (p - text);
            }
            EXPECT_TRUE(valid_utf8(text)) << where;
            // Callers pass the same arguments in every language, so the conversions must match in
            // kind and order. A translation that turned "%s (%d)" into "%d (%s)" would make printf
            // read a number as a pointer.
            EXPECT_EQ(conversions(text), conversions(english)) << where << ": " << text;
            tr_set_language(lang);
            // Compares addresses, not letters: both lookups must return the same stored text.
            EXPECT_EQ(tr(key), text) << where;
        }
    }
}

// The update module words its reasons through this table once it is handed over: each reason
// has its row with the same English, and follows the player's language.
TEST_F(TextTest, UpdateReasonsHaveTheirRowsAndFollowTheLanguage) {
    // Compares the module's own English with the table's, so the wording can't drift apart between
    // the two lists.
    for (int i = 0; i < UPDATE_REASON_COUNT; ++i)
        EXPECT_STREQ(tr_in(UPDATE_REASONS[i].key, LANG_ENGLISH), UPDATE_REASONS[i].english)
            << UPDATE_REASONS[i].key;
    // A host name of 200 letters is turned down as a bad address, which gives the test a known
    // reason to read back.
    const std::string long_host(200, 'h');
    // The request must return 0 and leave its reason in err. The buffer is gone when the lambda
    // returns, so the reason is handed back as a string of its own.
    auto reason = [&] {
        char err[160] = "";
        char *body = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(update_https_get(long_host.c_str(), "/", &body, &size, 100, err, sizeof err), 0);
        return std::string(err);
    };
    // The lookup is handed over before the language changes. The German answer shows that the text
    // is looked up when the reason is written, not when the lookup is set.
    update_set_texts(tr);
    tr_set_language(LANG_GERMAN);
    EXPECT_EQ(reason(), "ungültige Adresse");
    char err[160];
    // The LL suffixes matter: variable arguments aren't converted to the type the format expects,
    // and this row reads two %lld values.
    update_say(err, sizeof err, "net_cut", 10LL, 20LL);
    EXPECT_STREQ(err, "der Download brach ab (10 von 20 Bytes)");
    // Null brings back the module's own English, even though the current language is still German.
    // It also keeps the lookup from staying set for later tests, since TearDown resets the
    // language only.
    update_set_texts(nullptr);
    EXPECT_EQ(reason(), "bad address");
}

TEST_F(TextTest, KeysAreUniqueAndEachFindsItsOwnRow) {
    // Compares each pair once by starting b after a. A duplicate would leave one of the two rows
    // out of reach of a lookup by key.
    for (int a = 0; a < TR_ROWS; ++a) {
        for (int b = a + 1; b < TR_ROWS; ++b)
            EXPECT_STRNE(tr_key(a), tr_key(b)) << "rows " << a << " and " << b;
        // A copy of the key proves the result comes from the table, not from the caller.
        const std::string copy = tr_key(a);
        // An unknown key comes back as the caller's own pointer. For rows such as "Done", where
        // key and English are the same letters, a text comparison can't tell a hit from a miss,
        // but the address can.
        EXPECT_NE(tr_in(copy.c_str(), LANG_ENGLISH), copy.c_str()) << "row " << a;
        EXPECT_STREQ(tr_in(copy.c_str(), LANG_ENGLISH), ENGLISH[a].english) << "row " << a;
    }
}

TEST_F(TextTest, MonthRowHasTwelveShortWordsInEveryLanguage) {
    for (int lang : LANGS) {
        const std::string month = tr_in("month", lang);
        std::vector<std::string> words;
        size_t start = 0;
        // Splits at single spaces. An extra space, also at either end, produces an empty word,
        // which the checks below catch.
        for (;;) {
            const size_t space = month.find(' ', start);
            // For the last word space is npos, and substr cuts the oversized length down to the
            // rest of the string.
            words.push_back(month.substr(start, space - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        // Code that picks a month by its number needs all twelve. The count is checked first, so
        // that a bad split stops here.
        ASSERT_EQ(words.size(), 12u) << "language " << lang << ": " << month;
        for (const std::string &w : words) {
            EXPECT_FALSE(w.empty()) << "language " << lang << ": " << month;
            // Counts bytes, not letters: "AOÛ" takes 4, because Û is two bytes in UTF-8.
            EXPECT_LE(w.size(), 7u) << "language " << lang << ": " << w;
        }
    }
}

TEST_F(TextTest, RomTextsNameTheGameAndRollbackTakesTheScriptsName) {
    for (int lang : LANGS) {
        for (const char *key : {"st_rom", "rom_title"})
            EXPECT_NE(std::strstr(tr_in(key, lang), "Velmora"), nullptr)
                << key << " language " << lang;
        // The reason, then the rollback script as this system names it.
        char out[260];
        // Uses the translation as the format, as a caller would. English gives "why (to go back to
        // the version before: update\rollback.bat)", so a translation that swapped the two places
        // would fail both checks below.
        std::snprintf(out, sizeof out, tr_in("err_build_rollback", lang), "why",
                      "update\\rollback.bat");
        EXPECT_TRUE(std::string(out).starts_with("why (")) << out;
        EXPECT_TRUE(std::string(out).ends_with(": update\\rollback.bat)")) << out;
    }
}

TEST_F(TextTest, UnknownKeysComeBackAsTheSamePointer) {
    // Includes near misses of real keys: comparison is exact, with no case folding or trimming.
    const char *keys[] = {
        "no_such_key",
        "",
        "ST_READY",
        "St_ready",
        "st_ready ",
        " st_ready",
        "st_read",
        "st_readyy",
        "done",
        "Done.",
        "lang_name\t",
        "Linking the game",
        "Checking the ROM (again)",
    };
    for (const char *key : keys) {
        // Local copies so that a match by contents cannot hide behind pooled literals.
        const std::string copy = key;
        for (int lang : LANGS) {
            tr_set_language(lang);
            // Compares pointers. A caller can thus pass any text through tr() and get it back
            // unchanged, but the result then lives only as long as the string it passed in.
            EXPECT_EQ(tr(copy.c_str()), copy.c_str()) << '"' << key << "\" language " << lang;
            EXPECT_EQ(tr_in(copy.c_str(), lang), copy.c_str())
                << '"' << key << "\" language " << lang;
        }
    }
}

TEST_F(TextTest, SetLanguageOutsideTheRangeMeansEnglish) {
    struct {
        // 0 and 6 sit right outside the valid 1 to 5. The extreme integers catch index arithmetic
        // done before the range check: INT_MIN - 1, for one, would overflow.
        int language;
        const char *name;
    } cases[] = {
        {LANG_GERMAN, "Deutsch"},
        {0, "English"},
        {6, "English"},
        {-1, "English"},
        {INT_MIN, "English"},
        {INT_MAX, "English"},
        {LANG_FRENCH, "Français"},
        {LANG_SPANISH, "Español"},
        {LANG_ITALIAN, "Italiano"},
    };
    for (const auto &c : cases) {
        // Start from a language other than English so that ignoring the call would show.
        tr_set_language(LANG_ITALIAN);
        // A value outside the range must switch to English, not leave Italian in place.
        tr_set_language(c.language);
        EXPECT_STREQ(tr("lang_name"), c.name) << "language " << c.language;
    }
}

TEST_F(TextTest, ExplicitLanguageIgnoresTheCurrentOne) {
    struct {
        // Values outside the range mean English here too, not the current language, which the
        // outer loop sets to each language in turn.
        int language;
        const char *name;
    } cases[] = {
        {9, "English"},
        {0, "English"},
        {-1, "English"},
        {LANG_SPANISH, "Español"},
        {LANG_FRENCH, "Français"},
    };
    for (int current : LANGS) {
        tr_set_language(current);
        for (const auto &c : cases)
            EXPECT_STREQ(tr_in("lang_name", c.language), c.name)
                << "language " << c.language << " while current is " << current;
    }
}

TEST_F(TextTest, KeyOfRowAndCellPresenceStopAtTheTableEdges) {
    EXPECT_STREQ(tr_key(0), "news");
    // "Done" closes the list, so this fails if rows are added at the end without moving the
    // expectation along.
    EXPECT_STREQ(tr_key(TR_ROWS - 1), "Done");
    // TR_ROWS is the first row past the end. Returning null there is what lets callers test a row
    // number before they use its key.
    for (int row : {TR_ROWS, -1, INT_MIN, INT_MAX}) EXPECT_EQ(tr_key(row), nullptr) << row;

    struct {
        // tr_has is stricter than tr_in: language 0 has no cell, so it answers 0 where tr_in would
        // fall back to English. The filled cells include row 51 in French, from the middle of the
        // table.
        int row, language, want;
    } cases[] = {
        {0, 0, 0},           {0, 6, 0},  {0, -1, 0},
        {TR_ROWS, 1, 0},     {-1, 1, 0}, {INT_MAX, 1, 0},
        {51, 2, 1},          {0, 1, 1},  {TR_ROWS - 1, LANG_SPANISH, 1},
        {TR_ROWS - 1, 6, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tr_has(c.row, c.language), c.want)
            << "row " << c.row << " language " << c.language;
}

TEST_F(TextTest, LanguageSetOnAnotherThreadIsSeenEverywhere) {
    // Setting the language on one thread and reading it on two others would fail if each thread
    // kept its own copy: the readers would still get English.
    std::thread main_like([] { tr_set_language(LANG_FRENCH); });
    // Joining before the read puts the change safely before the lookup, so the result doesn't
    // depend on timing.
    main_like.join();
    EXPECT_STREQ(tr("lang_name"), "Français");
    // Starts as null, so the check fails if the worker stored nothing. It is read only after the
    // join, which keeps the two threads from touching it at once.
    const char *seen = nullptr;
    std::thread worker([&seen] { seen = tr("lang_name"); });
    worker.join();
    EXPECT_STREQ(seen, "Français");
}

} // namespace

// The desktop's locale names: the language part decides, whatever follows it.
TEST(TextLocale, LanguageOfLocale) {
    // The language part has to be exactly the two letters, in either case, ended by "_", "-", ".",
    // "@" or the end of the name. So "ES_es" is Spanish, while "den" and "frisian" aren't German
    // or French. Names without a table language, such as "pt_BR" or "C", give English.
    const struct {
        const char *locale;
        int lang;
    } cases[] = {
        {"de_DE.UTF-8", LANG_GERMAN},  {"fr", LANG_FRENCH},     {"it_IT@euro", LANG_ITALIAN},
        {"es-419", LANG_SPANISH},      {"ES_es", LANG_SPANISH}, {"fr.UTF-8", LANG_FRENCH},
        {"en_GB.UTF-8", LANG_ENGLISH}, {"pt_BR", LANG_ENGLISH}, {"C", LANG_ENGLISH},
        {"C.UTF-8", LANG_ENGLISH},     {"POSIX", LANG_ENGLISH}, {"", LANG_ENGLISH},
        {"den", LANG_ENGLISH},         {"d", LANG_ENGLISH},     {"frisian", LANG_ENGLISH},
    };
    for (const auto &c : cases) EXPECT_EQ(tr_language_of_locale(c.locale), c.lang) << c.locale;
    // Kept out of the table because the loop prints the locale name on failure, and null is no
    // text to print. A missing locale gives English.
    EXPECT_EQ(tr_language_of_locale(nullptr), LANG_ENGLISH);
}
