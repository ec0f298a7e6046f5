// Key names as controls.ini holds them: any text through parse_key, and any binding through
// its file form and back.
#include "controls.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <string>

// The file form of `key` in a buffer of exactly `size` bytes.
static std::string name_of(uint32_t key, size_t size) {
    std::unique_ptr<char[]> buf(new char[size]);
    controls_key_name(key, buf.get(), size);
    FUZZ_CHECK(std::memchr(buf.get(), 0, size) != nullptr);
    return buf.get();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = fuzz_text(data, size);
    uint32_t key = parse_key(text.get());
    // A name that reads as a key reads as the same key in its file form.
    if (key != 0) FUZZ_CHECK(parse_key(name_of(key, 64).c_str()) == key);

    // The first four bytes as a binding: every scancode SDL names, with any modifiers.
    uint32_t raw = 0;
    std::memcpy(&raw, data, std::min<size_t>(size, sizeof raw));
    uint32_t binding = raw & (KEY_MODS | 0x1ff);
    std::string name = name_of(binding, 64);
    auto scancode = static_cast<SDL_Scancode>(binding & KEY_SCANCODE);
    // SDL names Return2 "Return" too, which reads back as Return.
    if (scancode != SDL_SCANCODE_UNKNOWN && scancode != SDL_SCANCODE_RETURN2 &&
        *SDL_GetScancodeName(scancode))
        FUZZ_CHECK(parse_key(name.c_str()) == binding);
    size_t small = size > 4 ? 1 + data[4] % 64 : 1;
    FUZZ_CHECK(name.starts_with(name_of(binding, small)));
    std::unique_ptr<char[]> label(new char[small]);
    controls_key_label(binding, label.get(), small);
    FUZZ_CHECK(std::memchr(label.get(), 0, small) != nullptr);
    return 0;
}
