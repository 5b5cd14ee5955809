// The configuration file reader and writer on arbitrary file contents: every section is read into the
// settings and post-processed, the settings are written back into the same file (rewriting its
// sections in place), and the result is read once more.
#include <cstring>

#include "core/config_file.h"
#include "core/parameters.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz::write_file("config", data, size);
    preset_cfg();
    decode_ini_file(path.c_str());
    postload_cfg();
    saveSettings(path.c_str());
    preset_cfg();
    decode_ini_file(path.c_str());
    postload_cfg();
    return 0;
}
