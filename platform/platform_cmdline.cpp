// Command lines, environments and file URLs: plain text work shared by every system's
// implementation.
#include "platform.h"

#include <cctype>
#include <cstring>

static constexpr size_t COMMAND_LINE_MAX = 8191;

static bool needs_quotes(std::string_view arg) {
    return arg.empty() || arg.find_first_of(" \t\"&|<>^()%!,;=") != std::string_view::npos;
}

// Windows programs split their command line with the backslash-and-quote rule: backslashes
// are literal unless a quote follows, so only those runs are doubled.
static void append_argument(std::string *out, std::string_view arg, bool force_quotes = false) {
    bool quoted = force_quotes || needs_quotes(arg);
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

// cmd.exe reads what follows /c by a rule of its own: it keeps the quotes only when there are
// exactly two, around the name of a program, with whitespace and none of &<>()@^| between;
// otherwise it drops the first quote and the last one. The script is always quoted and the
// whole rest is put in one more pair, so the second case always holds and drops that pair
// alone, whatever the script's folder is named; brackets, & or ^ in the path then stay inside
// the script's own quotes. /d keeps a player's AutoRun command (which may change the folder)
// from running first; /v:off keeps delayed expansion off whatever the registry says, so a "!"
// in what the script reads stays a "!".
std::string plat_win_cmd_line(const char *cmd_exe, const char *const *argv) {
    std::string line;
    append_argument(&line, cmd_exe ? cmd_exe : "", true);
    line += " /d /v:off /c \"";
    for (size_t i = 0; argv && argv[i]; ++i) {
        if (i > 0) line.push_back(' ');
        append_argument(&line, argv[i], i == 0);
    }
    line.push_back('"');
    // Never cut: cmd.exe refuses a line over its limit as a whole, where a cut one could run
    // something else.
    return line;
}

static bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string plat_win_child_line(const char *const *argv) {
    if (!argv || !argv[0] || !argv[1]) return plat_win_command_line(argv);
    std::string_view program = argv[0];
    size_t slash = program.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    if (ascii_equal_nocase(name, "cmd.exe") && ascii_equal_nocase(argv[1], "/c"))
        return plat_win_cmd_line(argv[0], argv + 2);
    return plat_win_command_line(argv);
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

// What a path in a URL may hold as it is (RFC 3986's pchar), and every byte beyond ASCII:
// Windows takes a file URL's letters as they are (an IRI), where an escaped UTF-8 byte may be
// read in the ANSI code page.
static bool url_keeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || (c != 0 && std::strchr("-._~!$&'()*+,;=:@", c) != nullptr);
}

static bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A folder separator becomes "/"; a space, "%", "#", "?" and the other bytes a URL can't hold
// are percent-encoded, so they reach the file browser as part of the name, not as URL syntax.
std::string plat_win_file_url(const char *path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string_view p = path ? path : "";
    bool unc = false;
    // the long-path forms name the same places: "\\?\C:\x" and "\\?\UNC\server\share"
    if (p.starts_with("\\\\?\\")) {
        p.remove_prefix(4);
        unc = p.size() > 4 && ascii_equal_nocase(p.substr(0, 3), "UNC") && is_separator(p[3]);
        if (unc) p.remove_prefix(4);
    } else if (p.size() > 2 && is_separator(p[0]) && is_separator(p[1])) {
        p.remove_prefix(2);
        unc = true;
    }
    // "\\server\share" names the host; a path on this machine has an empty one
    std::string url = "file://";
    if (!unc && (p.empty() || !is_separator(p[0]))) url.push_back('/');
    for (char ch : p) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (url_keeps(c)) {
            url.push_back(ch);
        } else if (is_separator(ch)) {
            url.push_back('/');
        } else {
            url.push_back('%');
            url.push_back(HEX[c >> 4]);
            url.push_back(HEX[c & 15]);
        }
    }
    return url;
}
