/*
 * Reads a flat binary and its nm-style symbol list into a GuestImage, whose base ties the two
 * together: a symbol's offset in bytes is its address minus base.
 */
#include "support/guest_image.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

std::string guest_path(const std::string &file) { return std::string(VELKOR_GUEST_DIR) + "/" + file; }

GuestImage load_guest_image(const std::string &name) {
    GuestImage img;
    std::ifstream bin(guest_path(name + ".bin"), std::ios::binary);
    if (!bin) throw std::runtime_error("guest image missing: " + name);
    img.bytes.assign(std::istreambuf_iterator<char>(bin), {});
    std::ifstream sym(guest_path(name + ".sym"));
    if (!sym) throw std::runtime_error("guest symbols missing: " + name);
    std::string line;
    bool first = true;
    while (std::getline(sym, line)) {
        std::istringstream ls(line);
        std::string addr, type, sname;
        // Lines with fewer than three fields, such as nm's undefined symbols without an address,
        // are skipped.
        if (!(ls >> addr >> type >> sname)) continue;
        const uint32_t a = (uint32_t)std::stoul(addr, nullptr, 16);
        img.symbols[sname] = a;
        // nm -n sorts by address; the first text symbol is the image start.
        if (first && (type == "T" || type == "t")) {
            img.base = a;
            first = false;
        }
    }
    auto it = img.symbols.find("_start");
    // Used only when the list has no T or t symbol; without _start either, base stays 0.
    if (it != img.symbols.end() && first) img.base = it->second;
    return img;
}

uint32_t GuestImage::sym(const std::string &name) const {
    auto it = symbols.find(name);
    if (it == symbols.end()) {
        ADD_FAILURE() << "guest symbol missing: " << name;
        return 0;
    }
    return it->second;
}

std::vector<uint8_t> GuestImage::range(const std::string &from, const std::string &to) const {
    const uint32_t a = sym(from), b = sym(to);
    // With base 0x1000, symbols at 0x1010 and 0x1018 give bytes 16 to 23; reversed or out-of-image
    // bounds give an empty vector.
    if (b < a || a < base || b - base > bytes.size()) return {};
    return std::vector<uint8_t>(bytes.begin() + (a - base), bytes.begin() + (b - base));
}
