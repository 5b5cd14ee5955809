// Loads a guest program built at build time (flat image plus its symbol table) for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GuestImage {
    std::vector<uint8_t> bytes;              // the flat image, starting at its link address
    std::map<std::string, uint32_t> symbols; // guest address of each symbol
    uint32_t base = 0;                       // link address (address of bytes[0])

    // Address of a symbol; fails the current test when it is missing.
    uint32_t sym(const std::string &name) const;
    // The bytes from symbol `from` up to symbol `to`.
    std::vector<uint8_t> range(const std::string &from, const std::string &to) const;
};

// Reads VELKOR_GUEST_DIR/<name>.bin and <name>.sym. Throws std::runtime_error when missing.
GuestImage load_guest_image(const std::string &name);
// Full path of a file built into the guest folder.
std::string guest_path(const std::string &file);
