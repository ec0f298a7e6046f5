// The files of a project that a run owns, named from the project folder with '/' between
// parts. The game's update route works from there; the launcher, in the game folder, reaches
// each through proj_from_game.
#pragma once

#include <string>

// --- the update folder ---
constexpr const char *PROJ_UPDATE_FOLDER = "update";
constexpr const char *PROJ_ARCHIVE = "update/download.zip"; // the update downloaded
constexpr const char *PROJ_PART_SUFFIX = ".part";           // a file while it is written
constexpr const char *PROJ_REFUSED = "update/refused.txt";  // the update refused last, and why
constexpr const char *PROJ_KEPT = "update/download.txt";    // the archive's version, a failure here
constexpr const char *PROJ_KEEP_BACKUP = "update/keep-previous.txt"; // the next update keeps it
constexpr const char *PROJ_SKIPPED = "update/skipped.txt";           // the version a way back left
// The scripts, without the system's extension (proj_script adds it).
constexpr const char *PROJ_LAUNCHER_APPLY = "update/launcher-apply";
constexpr const char *PROJ_GAME_APPLY = "update/apply";
constexpr const char *PROJ_ROLLBACK = "update/rollback";
// The copy of the version before, and its marker that the copy is whole.
constexpr const char *PROJ_BACKUP = "update/previous";
constexpr const char *PROJ_BACKUP_MARKER = "update/previous/backup-whole.txt";
// What the last applied archive put in the project; the next archive's list while it applies;
// the list of the version the backup holds.
constexpr const char *PROJ_LIST = "update/installed.txt";
constexpr const char *PROJ_LIST_NEW = "update/installed.new.txt";
constexpr const char *PROJ_LIST_BACKUP = "update/previous/backup-installed.txt";
// The archive's links as small files, and the list of them the unpacker leaves out.
constexpr const char *PROJ_LINKS = "update/links";
constexpr const char *PROJ_LINKS_LIST = "update/links.txt";

// --- the ROM and the version ---
constexpr const char *PROJ_ROM_FOLDER = "rom";
// The stem of the project's ROM copies: "nds" or "zip" follows.
constexpr const char *PROJ_ROM_STEM = "rom/vlm-rom.";
constexpr const char *PROJ_ROM_NDS = "rom/vlm-rom.nds"; // the project's copy of the player's ROM
constexpr const char *PROJ_ROM_ZIP = "rom/vlm-rom.zip"; // ... when it came zipped
constexpr const char *PROJ_VERSION = "runtime/version.h";
// The ROM the build made, in the game folder (named from there: the launcher runs in it).
constexpr const char *PROJ_GAME_FOLDER = "game";
constexpr const char *PROJ_BUILT_ROM = "data/vlmr.nds";

// The project folder as the launcher, in the game folder, names it.
constexpr const char *PROJ_FROM_GAME = "../";

// A project file as the launcher names it.
inline std::string proj_from_game(const std::string &name) {
    return PROJ_FROM_GAME + name;
}

// A script's name with the system's extension (".bat", ".sh").
inline std::string proj_script(const char *script, const char *ext) {
    return std::string(script) + ext;
}

// `name` with the system's separator between its parts.
inline std::string proj_native(const std::string &name, char sep) {
    std::string path = name;
    for (char &c : path)
        if (c == '/') c = sep;
    return path;
}

// `name` below the folder `root`, with the system's separator.
inline std::string proj_at(const std::string &root, const std::string &name, char sep) {
    return root + sep + proj_native(name, sep);
}
