// Translations of the game's menus from lang/<language>.txt, looked up by the English text.
// Shared by the launcher (its keys panel) and the game. Main thread only.
#pragma once

// Empties the table and loads the file of `language` (1 English .. 5 Spanish; any other
// number means 1, and English reads no file). The file may be UTF-8 (a byte-order mark is
// skipped) or UTF-16 with its byte-order mark, with CR LF, LF or CR line ends and blanks or
// tabs around the "="; tabs that end a text are dropped, and a translation keeps no more
// trailing spaces than its English text. Reports on standard error.
void ui_lang_load(int language);
// The language number of the last ui_lang_load (1 before any).
int ui_lang();
// The translation of `text`, or `text` itself (the same pointer) when there is none. The
// result stays valid until the next ui_lang_load.
const char *ui_tr(const char *text);
// Texts in the table, and the table's size in entries (0 or a power of two of at least 1024).
unsigned ui_lang_count();
unsigned ui_lang_capacity();
