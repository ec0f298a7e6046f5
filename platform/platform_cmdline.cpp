// Command lines and environments: plain text work shared by every system's implementation.
#include "platform.h"

#include <cctype>
#include <cstring>

static constexpr size_t COMMAND_LINE_MAX = 8191;

static bool needs_quotes(std::string_view arg) {
    return arg.empty() || arg.find_first_of(" \t\"&|<>^()%!,;=") != std::string_view::npos;
}

// Windows programs split their command line with the backslash-and-quote rule: backslashes
// are literal unless a quote follows, so only those runs are doubled.
static void append_argument(std::string *out, std::string_view arg) {
    bool quoted = needs_quotes(arg);
    if (quoted) out->push_back('"');
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out->append(2 * backslashes + 1, '\\');
        } else {
            out->append(backslashes, '\\');
        }
        backslashes = 0;
        out->push_back(c);
    }
    out->append(quoted ? 2 * backslashes : backslashes, '\\');
    if (quoted) out->push_back('"');
}

std::string plat_win_command_line(const char *const *argv) {
    std::string line;
    for (size_t i = 0; argv && argv[i]; ++i) {
        if (i > 0) line.push_back(' ');
        append_argument(&line, argv[i]);
    }
    if (line.size() > COMMAND_LINE_MAX) line.resize(COMMAND_LINE_MAX);
    return line;
}

static bool same_name(std::string_view entry, std::string_view name, bool ignore_case) {
    if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char a = entry[i], b = name[i];
        if (ignore_case) {
            a = static_cast<char>(std::toupper(static_cast<unsigned char>(a)));
            b = static_cast<char>(std::toupper(static_cast<unsigned char>(b)));
        }
        if (a != b) return false;
    }
    return true;
}

std::vector<std::string> plat_env_merge(const char *const *extra,
                                        const std::vector<std::string> &current, bool ignore_case) {
    std::vector<std::string> out;
    std::vector<std::string_view> names;
    for (size_t i = 0; extra && extra[i]; ++i) {
        out.emplace_back(extra[i]);
        std::string_view e = extra[i];
        size_t eq = e.find('=');
        if (eq != std::string_view::npos && eq > 0) names.push_back(e.substr(0, eq));
    }
    for (const std::string &entry : current) {
        bool overridden = false;
        for (std::string_view name : names)
            overridden = overridden || same_name(entry, name, ignore_case);
        if (!overridden) out.push_back(entry);
    }
    return out;
}

std::u16string plat_win_env_block(const char *const *extra,
                                  const std::vector<std::string> &current) {
    std::u16string block;
    for (const std::string &entry : plat_env_merge(extra, current, true)) {
        block += plat_utf8_to_utf16(entry);
        block.push_back(u'\0');
    }
    block.push_back(u'\0');
    return block;
}
