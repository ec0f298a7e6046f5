// The file:/// URL the folder button hands the Windows shell: forward slashes, and nothing in a
// folder's name read as URL syntax.
#include "platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a reader of the URL takes for the path: "%XX" is one byte, everything else itself.
// Empty when the URL holds something a URL can't (a blank, "#", a backslash, a control, a
// "%" without two upper-case hex digits). Letters beyond ASCII stay letters (an IRI).
std::string decoded_path(const std::string &url) {
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%') {
            if (i + 2 >= url.size() || hex_value(url[i + 1]) < 0 || hex_value(url[i + 2]) < 0)
                return "";
            out.push_back(static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2])));
            i += 2;
        } else if (c <= ' ' || c == 0x7f || c == '#' || c == '?' || c == '\\' || c == '"') {
            return "";
        } else {
            out.push_back(url[i]);
        }
    }
    return out;
}

} // namespace

// The Windows path a file URL names, as the shell takes it back: "file:///C:/x" is C:\x,
// "file://host/x" the share \\host\x. Empty when the URL is no file URL or holds what a URL can't.
std::string windows_path(const std::string &url) {
    std::string rest;
    if (url.starts_with("file:///"))
        rest = decoded_path(url.substr(8));
    else if (url.starts_with("file://"))
        rest = "//" + decoded_path(url.substr(7));
    for (char &c : rest)
        if (c == '/') c = '\\';
    return rest;
}

TEST(FileUrl, WindowsFoldersAsTheShellReadsThem) {
    struct {
        const char *what;
        const char *folder;
        const char *url;
        const char *back; // the folder the URL names, when not `folder` itself
    } cases[] = {
        {"a plain folder", "C:\\Games\\velmora\\game\\", "file:///C:/Games/velmora/game/", nullptr},
        {"spaces", "C:\\My Games\\velmora ravere\\game\\",
         "file:///C:/My%20Games/velmora%20ravere/game/", nullptr},
        {"a second download", "C:\\Downloads\\velmora-ravere-stable (1)\\game\\",
         "file:///C:/Downloads/velmora-ravere-stable%20(1)/game/", nullptr},
        {"a percent sign and a hash", "D:\\100%\\#1\\", "file:///D:/100%25/%231/", nullptr},
        {"letters beyond ASCII, as they are", "C:\\Users\\Zoë\\ヴ\\", "file:///C:/Users/Zoë/ヴ/",
         nullptr},
        {"a user name with an umlaut", "C:\\Users\\Spieler-ä\\Velmora Ravere\\game\\",
         "file:///C:/Users/Spieler-ä/Velmora%20Ravere/game/", nullptr},
        {"URL syntax in a name", "C:\\a?b;c&d=e+f[g]^h\\", "file:///C:/a%3Fb;c&d=e+f%5Bg%5D%5Eh/",
         nullptr},
        {"a quote and angle brackets", "C:\\x\"<y>\\", "file:///C:/x%22%3Cy%3E/", nullptr},
        {"a share", "\\\\nas\\games\\velmora\\", "file://nas/games/velmora/", nullptr},
        {"the long-path form of a drive", "\\\\?\\C:\\Games\\velmora\\",
         "file:///C:/Games/velmora/", "C:\\Games\\velmora\\"},
        {"the long-path form of a share", "\\\\?\\UNC\\nas\\games\\", "file://nas/games/",
         "\\\\nas\\games\\"},
        {"forward slashes already", "C:/Games/velmora/", "file:///C:/Games/velmora/",
         "C:\\Games\\velmora\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string url = plat_win_file_url(c.folder);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(windows_path(url), c.back ? c.back : c.folder) << url;
    }
}
