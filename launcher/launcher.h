// The launcher's entry point, its run modes and the small start-up services around them.
#pragma once

// Languages by number 0..5 (0 is never chosen): the notes suffix and the settings.ini name.
extern const char *const NOTES_LANG[6];
extern const char *const LANG_NAMES[6];

// Settings mirrors (main thread only).
extern int g_lang;
extern int g_classic;
extern int g_fullscreen;
extern int g_volume;
extern int g_settings_unreadable;

// Reads settings.ini into the mirrors.
void settings_read();
// 0 failed, 1 the working folder is the game folder, 2 the copy in game/ was started
// and this launcher must end.
int to_own_folder();
// 1 when the file opens for reading.
int file_here(const char *path);
// 1 when the game was started from the working folder (it outlives the launcher).
int start_game();
// One worker run without a window, then the report on standard output; the exit code.
int headless();
// The whole program.
int launcher_main(int argc, char **argv);
