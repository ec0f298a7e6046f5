// The robocopy lines of the Windows update scripts, read the way robocopy reads them: an /XD or
// /XF entry with a folder in it matches that one place in the tree the line walks, a bare name
// matches at every depth. Each line must leave out the same top-level entries as the POSIX
// script's copy at the same step, and none may wait long on a file another program holds.
#include "update.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> text_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The words of a batch line as cmd hands them to a program: blanks outside quotes end a word;
// the quotes themselves are dropped.
std::vector<std::string> batch_words(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, in_word = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

struct copy_step {
    std::string from, to;
    std::vector<std::string> left_out; // /XD and /XF entries, or copy_tree's skipped names
    std::vector<std::string> switches;
};

bool is_robocopy(const std::string &word) {
    return word == "%RC%" || word.ends_with("\\robocopy.exe");
}

std::vector<copy_step> robocopy_steps(const char *text) {
    std::vector<copy_step> steps;
    for (const std::string &line : text_lines(text)) {
        std::vector<std::string> w = batch_words(line);
        if (w.empty() || !is_robocopy(w[0])) continue;
        // links made files, put beside the unpacked version: POSIX unpacks links as links
        if (w.size() > 1 && w[1] == "update\\links") continue;
        copy_step s;
        bool listing = false; // after /XD or /XF, until the next switch
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == ">nul" || w[i] == ">") break;
            if (w[i].starts_with("/")) {
                s.switches.push_back(w[i]);
                listing = w[i] == "/XD" || w[i] == "/XF";
            } else if (listing) {
                s.left_out.push_back(w[i]);
            } else if (s.from.empty()) {
                s.from = w[i];
            } else {
                s.to = w[i];
            }
        }
        steps.push_back(s);
    }
    return steps;
}

// The POSIX scripts' calls of copy_tree FROM TO SKIP...
std::vector<copy_step> copy_tree_steps(const char *text) {
    std::vector<copy_step> steps;
    for (const std::string &line : text_lines(text)) {
        size_t at = line.find("copy_tree ");
        if (at == std::string::npos) continue;
        std::string call = line.substr(at + 10);
        call = call.substr(0, call.find_first_of(";|"));
        std::vector<std::string> w = batch_words(call);
        if (w.size() < 2) continue;
        // "$kept": the player's folders the new version would replace by a file, which only a
        // run knows; robocopy never replaces a folder by a file in the first place
        std::erase(w, std::string("$kept"));
        copy_step s{w[0], w[1], {w.begin() + 2, w.end()}, {}};
        steps.push_back(s);
    }
    return steps;
}

// The folder a robocopy source names, in the terms the script's variables give: the project
// is HERE, the unpacked new version SRC (both full paths).
std::string full_source(const std::string &from) {
    if (from == ".") return "%HERE%";
    if (from.starts_with("%")) return from;
    return "%HERE%\\" + from;
}

// The POSIX spelling of the same folder.
std::string posix_spelling(const std::string &from) {
    if (from == "%SRC%" || from == "%HERE%\\%SRC%") return "$src";
    std::string s = from;
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

struct script_pair {
    const char *name;
    const char *bat; // the Windows text
    const char *sh;  // the POSIX one, which takes the same steps
};

std::vector<script_pair> scripts() {
    return {{"launcher-apply", LAUNCHER_APPLY_BAT, LAUNCHER_APPLY_SH},
            {"apply", APPLY_BAT, APPLY_SH},
            {"rollback", ROLLBACK_BAT, ROLLBACK_SH}};
}

} // namespace

TEST(UpdateRobocopy, LeavesOutTheTopLevelEntriesThePosixCopyLeavesOut) {
    for (const script_pair &script : scripts()) {
        SCOPED_TRACE(script.name);
        std::vector<copy_step> bat = robocopy_steps(script.bat);
        std::vector<copy_step> sh = copy_tree_steps(script.sh);
        ASSERT_FALSE(bat.empty());
        ASSERT_EQ(bat.size(), sh.size()) << "one robocopy for each copy of the POSIX script";
        for (size_t i = 0; i < bat.size(); ++i) {
            SCOPED_TRACE("copy " + std::to_string(i + 1) + " from " + bat[i].from);
            EXPECT_EQ(posix_spelling(bat[i].from), sh[i].from);
            EXPECT_EQ(posix_spelling(bat[i].to), sh[i].to);
            std::string root = full_source(bat[i].from) + "\\";
            std::set<std::string> names;
            for (const std::string &entry : bat[i].left_out) {
                // A bare name would match at every depth, and a path of the other tree nowhere.
                if (!entry.starts_with(root)) {
                    ADD_FAILURE() << entry << ": not a full path in the tree this line copies";
                    continue;
                }
                std::string name = entry.substr(root.size());
                EXPECT_EQ(name.find('\\'), std::string::npos) << entry << ": not a top-level entry";
                names.insert(name);
            }
            // at a drive's root Windows keeps folders of its own there, which no copy takes
            names.erase("System Volume Information");
            names.erase("$RECYCLE.BIN");
            EXPECT_EQ(names, std::set<std::string>(sh[i].left_out.begin(), sh[i].left_out.end()));
        }
    }
}

TEST(UpdateRobocopy, FullPathsComeFromTheFoldersThemselves) {
    for (const script_pair &script : scripts()) {
        SCOPED_TRACE(script.name);
        std::vector<std::string> lines = text_lines(script.bat);
        auto index_of = [&](const std::string &line) {
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == line) return static_cast<long>(i);
            return -1L;
        };
        long first_copy = -1;
        for (size_t i = 0; i < lines.size() && first_copy < 0; ++i) {
            std::vector<std::string> w = batch_words(lines[i]);
            if (!w.empty() && is_robocopy(w[0])) first_copy = static_cast<long>(i);
        }
        ASSERT_GE(first_copy, 0);
        // HERE is the project folder: the folder cd has just made current, without the
        // backslash %CD% ends in at a drive's root (E:\ would give E:\\game).
        long cd = index_of("cd /d \"%~dp0..\"");
        long here = index_of("set \"HERE=%CD%\"");
        long root = index_of("if \"%HERE:~-1%\"==\"\\\" set \"HERE=%HERE:~0,-1%\"");
        ASSERT_GE(cd, 0);
        EXPECT_GT(here, cd);
        EXPECT_EQ(root, here + 1);
        EXPECT_LT(root, first_copy);
        // SRC, when a line names entries from it, is the unpacked folder below the project.
        if (std::string(script.bat).find("%SRC%\\") != std::string::npos) {
            EXPECT_GE(index_of("for /d %%d in (update\\new\\*) do if not defined SRC set "
                               "\"SRC=%%d\""),
                      0);
            EXPECT_EQ(std::string(script.bat).find("\"%SRC%\\game\""), std::string::npos)
                << "a relative SRC names entries from the project: %HERE%\\%SRC%";
        }
    }
}

TEST(UpdateRobocopy, AHeldFileFailsWithinSeconds) {
    // robocopy retries a file it can't open 1,000,000 times, 30 s apart, unless told otherwise.
    for (const script_pair &script : scripts()) {
        SCOPED_TRACE(script.name);
        for (const copy_step &step : robocopy_steps(script.bat)) {
            SCOPED_TRACE(step.from);
            int retries = -1, wait = -1;
            for (const std::string &s : step.switches) {
                if (s.starts_with("/R:")) retries = std::stoi(s.substr(3));
                if (s.starts_with("/W:")) wait = std::stoi(s.substr(3));
            }
            ASSERT_GE(retries, 0) << "no /R:n";
            ASSERT_GE(wait, 0) << "no /W:n";
            EXPECT_LE(retries * wait, 5) << "seconds a held file can hold the copy";
        }
    }
}
