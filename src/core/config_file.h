// The configuration file engine: reads one [SECTION] of the INI-like file into the fields of a Config_Tag
// table and rewrites sections in place; the whole-file reader decode_ini_file lives here too.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/parameters.h"

class ConfigOptions {
  public:
    // The home and data folders come from HostFilesys (1024-byte buffers); a folder that does not fit
    // its field is refused with a message and then cannot be used for a '~/' or '*/' path.
    ConfigOptions(const char *config_file, const char *home_folder, const char *data_folder);

    // Reads one section (from the start of the file without a header): the number of fields set, or -1
    // when the file cannot be opened.
    int input_config(Config_Tag *conf, const char *header);
    int process_config(Config_Tag *conf, const char *header, bool verbose);

    // Section rewriting works on the file's text in memory: every update_config changes the text, and
    // commit() writes it back at once (a temporary file in the same folder, renamed over the old
    // one), so a failure at any step leaves the old file as it was.
    // Returns the number of rows written, or a negative number when the file cannot be read or a value
    // cannot be stored in this format.
    int update_config(Config_Tag *conf, const char *header);
    // True when the section header occurs in the file's text.
    bool has_section(const char *header);
    bool commit();

    bool write_token(std::string &out, Config_Tag *conf);

    // Path conversions between the field's full form and the file's short form. expand_path returns
    // false (the field left empty) when the full path does not fit.
    bool expand_path(char *dest, const char *path, size_t buf_size);
    void compress_path(char *dest, const char *path, size_t buf_size);

    const char *config_folder() const { return config_folder_; }
    const char *home_folder() const { return home_folder_; }
    const char *data_folder() const { return data_folder_; }

  private:
    bool load_document();
    bool set_folder(char *dest, bool &valid, const char *src);
    bool join_expanded(std::string &out, const char *path) const;
    std::string compressed(const char *path) const;
    bool set_value(Config_Tag *row, const char *header, const char *value, int line);

    const char *config_file_;
    char config_folder_[512];
    char home_folder_[512];
    char data_folder_[512];
    bool config_valid_ = true;
    bool home_valid_ = true;
    bool data_valid_ = true;

    bool loaded_ = false;
    bool load_failed_ = false;
    bool dirty_ = false;
    bool file_exists_ = false;     // the file was there when its text was read
    std::vector<std::string> doc_; // the file's lines without their line ends
};

char *trim(char *s);
// The whole text as a decimal number from lo to hi (a sign allowed); false for anything else: other text
// around it, no digit, a value out of range.
bool whole_decimal(const char *text, long long lo, long long hi, long long &out);
char *strip_comment(char *s);

// Copies the source file over the destination; the number of bytes copied, or -1 on any failure.
long fcopy(const char *dest, const char *src);

// Opens a file for reading without ever blocking (a FIFO or a device is refused before it is read); null
// when it is not a regular file or cannot be opened, with errno set and, when `why` is given, the reason
// in words.
FILE *open_regular(const char *path, const char **why = nullptr);

// Reads every section of the file. A file that does not exist asks for the save and the setup GUI at
// start; one that exists but cannot be read is reported in one line and leaves every setting as it was.
enum ConfigRead { CONFIG_READ, CONFIG_MISSING, CONFIG_UNREADABLE };
ConfigRead read_config_file(const char *rcfile);
bool decode_ini_file(const char *rcfile); // true when the file was read
