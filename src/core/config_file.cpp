// The configuration file: reading sections into Config_Tag tables and rewriting them in place.
#include "core/config_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "cpu/memory.h"
#include "host/hostfilesys.h"

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
static bool is_sep(char c) {
    return c == '/' || c == '\\';
}

char *trim(char *s) {
    if (!s) return s;
    char *p = s;
    while (is_blank(*p))
        p++;
    size_t len = strlen(p);
    while (len > 0 && is_blank(p[len - 1]))
        len--;
    memmove(s, p, len);
    s[len] = '\0';
    return s;
}

char *strip_comment(char *s) {
    if (s) {
        char *c = strpbrk(s, "#;");
        if (c) *c = '\0';
    }
    return s;
}

static const char *skip_blanks(const char *s) {
    while (is_blank(*s))
        s++;
    return s;
}

// A line as the reader looks at it: leading blanks removed; trailing blanks too when it has no line end.
static void prepare_line(char *line) {
    char *p = line;
    while (is_blank(*p))
        p++;
    memmove(line, p, strlen(p) + 1);
    if (!strchr(line, '\n')) {
        size_t len = strlen(line);
        while (len > 0 && is_blank(line[len - 1]))
            line[--len] = '\0';
    }
}

// Splits a line whose comment is already cut into key and value. Returns false for a line that holds
// nothing; *value is null for a key without a value.
static bool split_key_line(char *line, char **key, char **value) {
    const char *p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    if (!*p) return false;
    char *eq = strchr(line, '=');
    *value = nullptr;
    if (eq) {
        *eq = '\0';
        char *rest = eq + 1;
        if (*rest && *rest != '\n' && strcmp(rest, "\r\n") != 0 && strcmp(rest, "\r") != 0) {
            rest[strcspn(rest, "\r\n")] = '\0';
            *value = trim(rest);
        }
    }
    line[strcspn(line, "\r\n")] = '\0';
    *key = trim(line);
    return true;
}

// ---- ConfigOptions ----

bool ConfigOptions::set_folder(char *dest, bool &valid, const char *src) {
    dest[0] = '\0';
    valid = true;
    if (!src || !*src) return true;
    size_t len = strlen(src);
    bool slash = !is_sep(src[len - 1]);
    if (len + slash >= sizeof(config_folder_)) {
        ndebug::pdbprintf("Error - folder '%s' is too long for the configuration paths.", src);
        valid = false;
        return false;
    }
    memcpy(dest, src, len);
    if (slash) dest[len++] = '/';
    dest[len] = '\0';
    return true;
}

ConfigOptions::ConfigOptions(const char *config_file, const char *home_folder, const char *data_folder)
    : config_file_(config_file) {
    config_folder_[0] = '\0';
    const char *sep = strrchr(config_file, '/');
    if (!sep) sep = strrchr(config_file, '\\');
    if (sep) {
        size_t len = sep - config_file + 1;
        if (len < sizeof(config_folder_)) {
            memcpy(config_folder_, config_file, len);
            config_folder_[len] = '\0';
        } else {
            ndebug::pdbprintf("Error - folder of '%s' is too long for the configuration paths.", config_file);
            config_valid_ = false;
        }
    }
    set_folder(home_folder_, home_valid_, home_folder);
    set_folder(data_folder_, data_valid_, data_folder);
}

// The full form of a path value; false when it cannot be formed (a folder that was refused).
bool ConfigOptions::join_expanded(std::string &out, const char *path) const {
    out.clear();
    if (!*path) return true;
    if (is_sep(path[0]) || path[1] == ':') {
        out = path;
    } else if (path[0] == '~' && is_sep(path[1])) {
        if (!home_valid_) return false;
        out = std::string(home_folder_) + (path + 2);
    } else if (path[0] == '*' && is_sep(path[1])) {
        if (!data_valid_) return false;
        out = std::string(data_folder_) + (path + 2);
    } else {
        if (!config_valid_) return false;
        out = std::string(config_folder_) + path;
    }
    return true;
}

bool ConfigOptions::expand_path(char *dest, const char *path, size_t buf_size) {
    std::string full;
    if (!join_expanded(full, path) || full.size() >= buf_size) {
        // A cut path would name another file: leave the field empty instead.
        if (buf_size) dest[0] = '\0';
        return false;
    }
    memcpy(dest, full.c_str(), full.size() + 1);
    return true;
}

std::string ConfigOptions::compressed(const char *path) const {
    if (!*path) return "";
    std::string out = path;
    size_t len;
    if (config_folder_[0] && strncmp(path, config_folder_, len = strlen(config_folder_)) == 0)
        out = path + len;
    else if (data_folder_[0] && strncmp(path, data_folder_, len = strlen(data_folder_)) == 0)
        out = std::string("*") + (path + len - 1);
    else if (home_folder_[0] && strncmp(path, home_folder_, len = strlen(home_folder_)) == 0)
        out = std::string("~") + (path + len - 1);
    // Keep the short form only when it reads back to the same path (the folder itself, or a rest that
    // looks like another form, would not).
    std::string back;
    if (out != path && (out.empty() || !join_expanded(back, out.c_str()) || back != path)) out = path;
    return out;
}

void ConfigOptions::compress_path(char *dest, const char *path, size_t buf_size) {
    std::string s = compressed(path);
    if (s.size() >= 1024) s.resize(1023);
    safe_strncpy(dest, s.c_str(), buf_size);
}

// A value shown in a message: long ones are cut, so that the message stays one readable line.
static std::string shown(const char *value) {
    const size_t most = 40;
    std::string v(value, strnlen(value, most + 1));
    if (v.size() > most) v = v.substr(0, most) + "...";
    return v;
}

// "[SECTION] Key", or the key alone when the file is read without a section.
static std::string key_name(const char *header, const Config_Tag *row) {
    return header ? std::string(header) + " " + row->name : std::string(row->name);
}

bool whole_decimal(const char *v, long long lo, long long hi, long long &out) {
    char *end;
    errno = 0;
    out = strtoll(v, &end, 10);
    return end != v && !*end && errno == 0 && out >= lo && out <= hi;
}

// The whole text as a decimal number from lo (by default the least T) to the largest T, stored into the
// field only when it is one.
template <typename T>
static bool store_decimal(const char *v, void *field, long long lo = std::numeric_limits<T>::min()) {
    long long n;
    if (!whole_decimal(v, lo, std::numeric_limits<T>::max(), n)) return false;
    *(T *)field = (T)n;
    return true;
}

// The same in base 8 or 16, without a sign (also behind the blanks strtoull skips, which would negate).
template <typename T> static bool store_unsigned(const char *v, int base, void *field) {
    const char *sign = v;
    while (isspace((unsigned char)*sign))
        sign++;
    char *end;
    errno = 0;
    const unsigned long long u = strtoull(v, &end, base);
    if (*sign == '-' || end == v || *end || errno != 0 || u > std::numeric_limits<T>::max()) return false;
    *(T *)field = (T)u;
    return true;
}

// The whole value as a floating-point number, stored into the field only when it is one.
template <typename T> static bool store_float(const char *v, T (*conv)(const char *, char **), void *field) {
    char *end;
    errno = 0;
    const T x = conv(v, &end);
    if (end == v || *end || errno != 0) return false;
    memcpy(field, &x, sizeof x);
    return true;
}

// Converts one value into its row's field; true when the field was set. A number that is not wholly one
// or that its field cannot hold is refused with a message naming the key, and the field keeps its value.
bool ConfigOptions::set_value(Config_Tag *row, const char *header, const char *value, int line) {
    const char *want = nullptr; // what a refused number should have been
    switch (row->type) {
    case Byte_Tag:
        // Both readings of the byte: 200 is written as -56.
        if (!store_decimal<uint8_t>(value, row->buf, INT8_MIN)) want = "a decimal number from -128 to 255";
        break;
    case Bool_Tag:
        *(bool *)row->buf = !(strcasecmp(value, "FALSE") == 0 || strcasecmp(value, "No") == 0);
        return true;
    case Short_Tag:
        if (!store_decimal<int16_t>(value, row->buf)) want = "a decimal number from -32768 to 32767";
        break;
    case Int_Tag:
        if (!store_decimal<int32_t>(value, row->buf))
            want = "a decimal number from -2147483648 to 2147483647";
        break;
    case Long_Tag:
        if (!store_decimal<int64_t>(value, row->buf)) want = "a 64-bit decimal number";
        break;
    case OctShort_Tag:
        if (!store_unsigned<uint16_t>(value, 8, row->buf)) want = "an octal number from 0 to 177777";
        break;
    case OctLong_Tag:
        if (!store_unsigned<uint64_t>(value, 8, row->buf)) want = "a 64-bit octal number";
        break;
    case HexShort_Tag:
        if (!store_unsigned<uint16_t>(value, 16, row->buf)) want = "a hexadecimal number from 0 to ffff";
        break;
    case HexLong_Tag:
        if (!store_unsigned<uint64_t>(value, 16, row->buf)) want = "a 64-bit hexadecimal number";
        break;
    case Float_Tag:
        if (!store_float(value, strtof, row->buf)) want = "a number";
        break;
    case Double_Tag:
        if (!store_float(value, strtod, row->buf)) want = "a number";
        break;
    case Char_Tag:
        *(char *)row->buf = value[0];
        return true;
    case String_Tag:
    case Path_Tag:
        if (row->buf_size <= 0) {
            ndebug::pdbprintf(">>> Wrong buf_size in Config_Tag struct: directive %s, buf_size %d !!!",
                              row->name, row->buf_size);
            return false;
        }
        if (row->type == String_Tag) {
            if (strlen(value) >= (size_t)row->buf_size)
                ndebug::pdbprintf("Error - config entry size is insufficient: %s holds %d characters at "
                                  "most, the value is cut.",
                                  key_name(header, row).c_str(), row->buf_size - 1);
            safe_strncpy((char *)row->buf, value, row->buf_size);
            return true;
        }
        if (expand_path((char *)row->buf, value, row->buf_size)) return true;
        ndebug::pdbprintf("Error - config entry size is insufficient: %s holds a path of %d characters at "
                          "most, the setting is left empty.",
                          key_name(header, row).c_str(), row->buf_size - 1);
        return false;
    default:
        printf("Error in Config file %s on line %d\n", config_file_, line);
        return false;
    }
    // An empty value leaves a number as it was without a word.
    if (!want) return true;
    if (*value)
        ndebug::pdbprintf("%s = '%s' is not %s: the setting keeps its value.", key_name(header, row).c_str(),
                          shown(value).c_str(), want);
    return false;
}

FILE *open_regular(const char *path, const char **why) {
    const int fd = open_file_of_kind(path, O_RDONLY, KIND_REGULAR, why);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "r");
    if (!f) {
        if (why) *why = strerror(errno);
        close(fd);
    }
    return f;
}

int ConfigOptions::input_config(Config_Tag *conf, const char *header) {
    FILE *f = open_regular(config_file_);
    if (!f) return -1;
    // Lines are read whole, however long: a piece of a line must never be taken as a line of its own.
    char *line = nullptr;
    size_t cap = 0;
    if (header) {
        size_t hlen = strlen(header);
        bool found = false;
        while (getline(&line, &cap, f) >= 0) {
            prepare_line(line);
            if (strncmp(line, header, hlen) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            free(line);
            fclose(f);
            return 0;
        }
    }
    int count = 0, lineno = 0;
    while (getline(&line, &cap, f) >= 0) {
        prepare_line(line);
        if (line[0] == '[') break;
        trim(line);
        strip_comment(line);
        lineno++;
        char *key, *value;
        if (!split_key_line(line, &key, &value)) continue;
        for (Config_Tag *row = conf; row->buf; row++) {
            if (strcasecmp(row->name, key) != 0) continue;
            if (value) {
                if (set_value(row, header, value, lineno)) count++;
            } else if (row->type == String_Tag || row->type == Path_Tag) {
                if (row->buf_size > 0) {
                    *(char *)row->buf = '\0';
                    count++;
                }
            } else {
                ndebug::pdbprintf(">>> Missing value in Config file %s on line %d !!!", config_file_, lineno);
            }
        }
    }
    free(line);
    fclose(f);
    return count;
}

int ConfigOptions::process_config(Config_Tag *conf, const char *header, bool verbose) {
    int r = input_config(conf, header);
    if (r < 0)
        ndebug::pdbprintf("Error while reading/processing the '%s' config file.", config_file_);
    else if (verbose)
        ndebug::pdbprintf("%s configuration: found %d valid directives.", header, r);
    return r;
}

bool ConfigOptions::write_token(std::string &out, Config_Tag *row) {
    char num[64];
    std::string value;
    switch (row->type) {
    case Byte_Tag:
        snprintf(num, sizeof(num), "%hd", (short)*(int8_t *)row->buf);
        value = num;
        break;
    case Bool_Tag:
        value = *(bool *)row->buf ? "Yes" : "No";
        break;
    case Short_Tag:
        snprintf(num, sizeof(num), "%hd", *(int16_t *)row->buf);
        value = num;
        break;
    case Int_Tag:
        snprintf(num, sizeof(num), "%d", *(int32_t *)row->buf);
        value = num;
        break;
    case Long_Tag:
        snprintf(num, sizeof(num), "%ld", (long)*(int64_t *)row->buf);
        value = num;
        break;
    case OctShort_Tag:
        snprintf(num, sizeof(num), "%ho", *(uint16_t *)row->buf);
        value = num;
        break;
    case OctLong_Tag:
        snprintf(num, sizeof(num), "%lo", (unsigned long)*(uint64_t *)row->buf);
        value = num;
        break;
    case HexShort_Tag:
        snprintf(num, sizeof(num), "%hx", *(uint16_t *)row->buf);
        value = num;
        break;
    case HexLong_Tag:
        snprintf(num, sizeof(num), "%lx", (unsigned long)*(uint64_t *)row->buf);
        value = num;
        break;
    case Float_Tag:
        snprintf(num, sizeof(num), "%g", (double)*(float *)row->buf);
        value = num;
        break;
    case Double_Tag:
        snprintf(num, sizeof(num), "%g", *(double *)row->buf);
        value = num;
        break;
    case Char_Tag: {
        char c = *(char *)row->buf;
        if (c == '#' || c == ';' || c == '\n' || c == '\r') {
            ndebug::pdbprintf("Error - the value of %s can not be saved: it is a comment character or a line "
                              "break.",
                              row->name);
            return false;
        }
        if (c) value = std::string(1, c);
        break;
    }
    case String_Tag:
    case Path_Tag: {
        const char *s = (const char *)row->buf;
        std::string field(s, strnlen(s, row->buf_size > 0 ? row->buf_size : 0));
        value = row->type == Path_Tag ? compressed(field.c_str()) : field;
        if (!config_value_storable(value.c_str())) {
            ndebug::pdbprintf("Error - the value of %s can not be saved: '#', ';', line breaks and blanks at "
                              "its ends do not survive in the config file.",
                              row->name);
            return false;
        }
        break;
    }
    default:
        printf("Error in Config structure (Contact author).\n");
        return false;
    }
    out = std::string(row->name) + " = " + value;
    row->stored = true;
    return true;
}

bool ConfigOptions::load_document() {
    if (loaded_) return !load_failed_;
    loaded_ = true;
    doc_.clear();
    const char *why = nullptr;
    FILE *f = open_regular(config_file_, &why);
    if (!f) {
        if (errno == ENOENT) return true; // a new file
        ndebug::pdbprintf("Error while reading/processing the '%s' config file: %s.", config_file_, why);
        load_failed_ = true;
        return false;
    }
    file_exists_ = true;
    std::string cur;
    int c;
    bool pending = false;
    while ((c = getc(f)) != EOF) {
        if (c == '\n') {
            doc_.push_back(cur);
            cur.clear();
            pending = false;
        } else {
            cur += (char)c;
            pending = true;
        }
    }
    if (ferror(f)) {
        ndebug::pdbprintf("Error while reading/processing the '%s' config file.", config_file_);
        load_failed_ = true;
        fclose(f);
        return false;
    }
    fclose(f);
    if (pending) {
        // The last line without a line end loses its trailing blanks, as when it is read.
        while (!cur.empty() && is_blank(cur.back()))
            cur.pop_back();
        doc_.push_back(cur);
    }
    return true;
}

static std::string ltrimmed(const std::string &s) {
    return std::string(skip_blanks(s.c_str()));
}

static bool starts_with(const std::string &s, const char *prefix) {
    return strncmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

bool ConfigOptions::has_section(const char *header) {
    if (!load_document()) return false;
    for (const auto &l : doc_)
        if (starts_with(ltrimmed(l), header)) return true;
    return false;
}

int ConfigOptions::update_config(Config_Tag *conf, const char *header) {
    if (!load_document()) return -1;
    for (Config_Tag *row = conf; row->buf; row++)
        row->stored = false;

    std::vector<std::string> out;
    int written = 0;
    std::string tok;
    auto append_rest_of_table = [&]() {
        for (Config_Tag *row = conf; row->buf; row++) {
            if (row->stored) continue;
            if (!write_token(tok, row)) return false;
            out.push_back(tok);
            written++;
        }
        return true;
    };

    size_t n = doc_.size(), h = 0;
    while (h < n && !starts_with(ltrimmed(doc_[h]), header))
        h++;
    if (h == n) {
        for (const auto &l : doc_)
            out.push_back(ltrimmed(l));
        // A section appended to a file that exists (even an empty one) follows a blank line; only a new
        // file starts with its header.
        if (file_exists_ || !out.empty()) out.push_back("");
        out.push_back(header);
        if (!append_rest_of_table()) return -2;
    } else {
        for (size_t i = 0; i <= h; i++)
            out.push_back(ltrimmed(doc_[i]));
        size_t i = h + 1;
        for (; i < n; i++) {
            std::string s = ltrimmed(doc_[i]);
            if (s[0] == '[') break;
            if (s[0] == '#' || s[0] == ';') {
                out.push_back(s);
                continue;
            }
            std::vector<char> buf(s.begin(), s.end());
            buf.push_back('\0');
            char *line = buf.data();
            trim(line);
            strip_comment(line);
            char *key, *value;
            if (!split_key_line(line, &key, &value)) continue; // blank lines inside a section go
            bool matched = false;
            for (Config_Tag *row = conf; row->buf; row++) {
                if (strcasecmp(row->name, key) != 0) continue;
                matched = true;
                if (!write_token(tok, row)) return -2;
                out.push_back(tok);
                written++;
            }
            if (!matched) out.push_back(s); // keys this version does not know are kept as they are
        }
        if (!append_rest_of_table()) return -2;
        if (i < n) {
            out.push_back("");
            for (; i < n; i++)
                out.push_back(ltrimmed(doc_[i]));
        }
    }
    doc_.swap(out);
    dirty_ = true;
    return written;
}

bool ConfigOptions::commit() {
    if (!loaded_ || load_failed_) return !load_failed_;
    if (!dirty_) return true;

    // Write through a symbolic link to the file it names; only a regular file is replaced.
    std::string target = config_file_;
    struct stat st;
    bool exists = lstat(config_file_, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char *real = realpath(config_file_, nullptr);
        if (real) {
            target = real;
            free(real);
        }
        exists = stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        ndebug::pdbprintf("Error: '%s' is not a regular file.", target.c_str());
        return false;
    }

    // The temporary file lies in the target's own folder, so that rename() replaces the file in one step.
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = dir + "/." + base + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        ndebug::pdbprintf("Error: unable to open %s file.", name.data());
        return false;
    }
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keeping the owner is a courtesy; the file is the caller's either way.
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE *f = fdopen(fd, "w");
    bool ok = f != nullptr;
    if (!f) close(fd);
    for (size_t i = 0; ok && i < doc_.size(); i++)
        ok = fputs(doc_[i].c_str(), f) >= 0 && fputc('\n', f) != EOF;
    if (f) {
        ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
        ok = (fclose(f) == 0) && ok;
    }
    if (ok && rename(name.data(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ndebug::pdbprintf("Error: unable to write %s file: %s", name.data(), strerror(errno));
        unlink(name.data());
        return false;
    }
    dirty_ = false;
    return true;
}

long fcopy(const char *dest, const char *src) {
    FILE *in = fopen(src, "rb");
    if (!in) return -1;
    FILE *out = fopen(dest, "wb");
    if (!out) {
        fclose(in);
        return -1;
    }
    char *buf = (char *)malloc(1024);
    long total = buf ? 0 : -1;
    while (buf) {
        size_t r = fread(buf, 1, 1024, in);
        if (r == 0) {
            if (ferror(in)) total = -1;
            break;
        }
        if (fwrite(buf, 1, r, out) != r) {
            total = -1;
            break;
        }
        total += r;
    }
    free(buf);
    fclose(in);
    if (fclose(out) != 0) total = -1;
    return total;
}

// ---- whole-file operations ----

namespace {
struct Section {
    const char *header;
    Config_Tag *table;
    int partition; // 1-7: rewritten only when used or present in the file
    int eth;       // 1-3: likewise
};
} // namespace

static std::vector<Section> sections() {
    std::vector<Section> s = {
        {"[GLOBAL]", global_conf, 0, 0},
        {"[STARTUP]", startup_conf, 0, 0},
        {"[IKBD]", ikbd_conf, 0, 0},
        {"[HOTKEYS]", hotkeys_conf, 0, 0},
        {"[JIT]", jit_conf, 0, 0},
        {"[VIDEO]", video_conf, 0, 0},
        {"[TOS]", tos_conf, 0, 0},
        // [IDE0] holds the first device unless the drives are swapped.
        {"[IDE0]", ide_swap ? diskd_configs : diskc_configs, 0, 0},
        {"[IDE1]", ide_swap ? diskc_configs : diskd_configs, 0, 0},
    };
    static const char *const part_headers[PARTITIONS] = {"[PARTITION0]", "[PARTITION1]", "[PARTITION2]",
                                                         "[PARTITION3]", "[PARTITION4]", "[PARTITION5]",
                                                         "[PARTITION6]", "[PARTITION7]"};
    for (int i = 0; i < PARTITIONS; i++)
        s.push_back({part_headers[i], disk_configs[i], i, 0});
    s.push_back({"[HOSTFS]", vlkfs_conf, 0, 0});
    s.push_back({"[OPENGL]", opengl_conf, 0, 0});
    static const char *const eth_headers[ETH_INTERFACES] = {"[ETH0]", "[ETH1]", "[ETH2]", "[ETH3]"};
    for (int i = 0; i < ETH_INTERFACES; i++)
        s.push_back({eth_headers[i], eth_configs[i], 0, i});
    const Section rest[] = {
        {"[LILO]", lilo_conf, 0, 0},           {"[MIDI]", midi_conf, 0, 0},
        {"[CDROMS]", nfcdroms_conf, 0, 0},     {"[AUTOZOOM]", autozoom_conf, 0, 0},
        {"[NFOSMESA]", osmesa_conf, 0, 0},     {"[PARALLEL]", parallel_conf, 0, 0},
        {"[SERIAL]", serial_conf, 0, 0},       {"[NATFEATS]", natfeat_conf, 0, 0},
        {"[NFVDI]", nfvdi_conf, 0, 0},         {"[AUDIO]", audio_conf, 0, 0},
        {"[JOYSTICKS]", joysticks_conf, 0, 0},
    };
    s.insert(s.end(), std::begin(rest), std::end(rest));
    return s;
}

ConfigRead read_config_file(const char *rcfile) {
    const char *why = nullptr;
    FILE *f = open_regular(rcfile, &why);
    if (!f && errno == ENOENT) {
        ndebug::pdbprintf(
            "Config file '%s' not found. It's been created with default values. Edit it to suit "
            "your needs.",
            rcfile);
        saveConfigFile = true;
        startupGUI = true;
        return CONFIG_MISSING;
    }
    if (!f) {
        // Said once for the whole file; each section would only fail in the same way.
        ndebug::pdbprintf("Error while reading/processing the '%s' config file: %s.", rcfile, why);
        return CONFIG_UNREADABLE;
    }
    fclose(f);
    ndebug::pdbprintf("Using config file: '%s'", rcfile);
    char home[1024], data[1024];
    HostFilesys::getHomeFolder(home, sizeof(home));
    HostFilesys::getDataFolder(data, sizeof(data));
    ConfigOptions opts(rcfile, home, data);
    for (const Section &s : sections())
        opts.process_config(s.table, s.header, false);
    return CONFIG_READ;
}

bool decode_ini_file(const char *rcfile) {
    return read_config_file(rcfile) == CONFIG_READ;
}

bool saveSettings(const char *path) {
    presave_cfg();
    char home[1024], data[1024];
    HostFilesys::getHomeFolder(home, sizeof(home));
    HostFilesys::getDataFolder(data, sizeof(data));
    bool ok = true;
    {
        ConfigOptions opts(path, home, data);
        for (const Section &s : sections()) {
            // Unused partitions and interfaces are not added to a file, but one that the file holds is
            // rewritten, so that emptying it in the setup GUI reaches the file.
            bool unused = (s.partition > 0 && !bx_options.disks[s.partition].path[0]) ||
                          (s.eth > 0 && !bx_options.ethernet[s.eth].type[0]);
            if (unused && !opts.has_section(s.header)) continue;
            if (opts.update_config(s.table, s.header) < 0) {
                ok = false;
                break;
            }
        }
        ok = ok && opts.commit();
    }
    // The space stands for "no boot drive" only in the file.
    if (bx_options.global.boot_drive == ' ') bx_options.global.boot_drive = 0;
    if (!ok) fprintf(stderr, "Error while writing the '%s' config file.\n", path);
    return ok;
}

bool loadSettings(const char *path) {
    preset_cfg();
    // The guest memory was reserved with the FastRAM size of the start: a new value waits for the next start.
    uint32_t fastram = FastRAMSize;
    bool r = decode_ini_file(path);
    postload_cfg();
    FastRAMSize = fastram;
    return r;
}
