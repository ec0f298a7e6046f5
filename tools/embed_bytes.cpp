// Turns a file into a C++ source that holds its bytes as a constant array.
// Usage: embed_bytes INPUT OUTPUT.cpp HEADER ARRAY_NAME SIZE_NAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: embed_bytes INPUT OUTPUT.cpp HEADER ARRAY_NAME SIZE_NAME\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad() || bytes.empty()) {
        std::fprintf(stderr, "embed_bytes: can't read %s\n", argv[1]);
        return 1;
    }
    // Write beside the target and rename, so a failed run never leaves half a source.
    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "embed_bytes: can't write %s\n", tmp.c_str());
        return 1;
    }
    std::fprintf(out, "#include \"%s\"\n\nconst unsigned char %s[] = {", argv[3], argv[4]);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(out, "\n};\nconst int %s = %zu;\n", argv[5], bytes.size());
    bool ok = std::fclose(out) == 0 && std::rename(tmp.c_str(), argv[2]) == 0;
    if (!ok) std::fprintf(stderr, "embed_bytes: can't write %s\n", argv[2]);
    return ok ? 0 : 1;
}
