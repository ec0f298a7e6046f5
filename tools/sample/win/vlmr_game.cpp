// Stand-in for the Velmora Ravere game on Windows; the build installs it as game\vlmr.exe.
// It notes each start in game-ran.txt beside itself, with how VLMR_LAUNCHER was set (the
// launcher sets it to 1 when it starts the game), and in game-env.txt the folder it was
// started in and how VLMR_NOPAUSE was set (the build's alone), and ends at once.
#include "stand_in.h"

#include <cstdio>
#include <string>

int main() {
    std::string self;
    if (!plat_self_path(&self)) return 1;
    size_t cut = self.find_last_of("\\/");
    std::string noted =
        (cut == std::string::npos ? std::string() : self.substr(0, cut + 1)) + "game-ran.txt";
    std::string value;
    std::string how =
        plat_get_env("VLMR_LAUNCHER", &value) ? "VLMR_LAUNCHER=" + value : "VLMR_LAUNCHER unset";
    // Binary, so that the file reads the same as on Linux: "\n" ends each line.
    FILE *f = plat_fopen(noted.c_str(), "ab");
    if (!f) return 1;
    bool ok = std::fprintf(f, "vlmr ran %s\n", how.c_str()) > 0;
    if (std::fclose(f) != 0 || !ok) return 1;
    std::string cwd, nopause;
    if (!plat_get_cwd(&cwd)) cwd = "?";
    if (!plat_get_env("VLMR_NOPAUSE", &nopause)) nopause = "unset";
    std::string env_file = noted.substr(0, noted.size() - 12) + "game-env.txt";
    f = plat_fopen(env_file.c_str(), "ab");
    if (!f) return 1;
    ok = std::fprintf(f, "folder %s\nVLMR_NOPAUSE %s\n", cwd.c_str(), nopause.c_str()) > 0;
    if (std::fclose(f) != 0 || !ok) return 1;
    std::printf("Velmora Ravere (stand-in game): started with %s, noted in %s\n", how.c_str(),
                noted.c_str());
    return 0;
}
