/*
 * Finds the program's place on disk through the /proc/self/exe link and derives the bundle,
 * resource and property list paths from it. The configuration folder comes from a string array in
 * that property list: each entry is expanded, tested on disk and copied into the global
 * gVelkorFilesDirectory, where the search leaves its result. The menu half shares only bx_options
 * with this: refreshMenuKeys turns the configured hotkeys into key labels, which are empty until
 * it runs, and the hotkey and quit actions push synthetic SDL events instead of acting directly.
 */
#include "core/shell.h"

#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"

// ---- The bundle ----

static std::string executable_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so one byte of buf is held back for the one stored below.
    // A failed or empty read gives "", which callers take as "executable unknown".
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return buf;
}

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/" and a bare "x" gives ".". An empty path also gives
// ".", so callers that must notice a failure test for it first.
static std::string dirname_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static bool ends_with(const std::string &s, const std::string &tail) {
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder of the executable when it lies in a bundle's "Contents/MacOS"; else empty.
static std::string bundle_of_executable() {
    // An unknown executable turns into "." here and fails the suffix test, so it needs no check of
    // its own.
    const std::string dir = dirname_of(executable_path());
    if (!ends_with(dir, "/Contents/MacOS")) return "";
    // "/opt/Velkor.app/Contents/MacOS" loses its last 15 characters and becomes "/opt/Velkor.app".
    return dir.substr(0, dir.size() - strlen("/Contents/MacOS"));
}

std::string main_bundle_path() {
    const std::string bundle = bundle_of_executable();
    if (!bundle.empty()) return bundle;
    const std::string exe = executable_path();
    // Without the empty test, dirname_of would answer "." and a failed lookup would pass for the
    // current directory.
    return exe.empty() ? "" : dirname_of(exe);
}

std::string bundle_resources_path() {
    const std::string bundle = bundle_of_executable();
    if (!bundle.empty()) return bundle + "/Contents/Resources";
    return main_bundle_path();
}

std::string bundle_info_plist_path() {
    const std::string bundle = bundle_of_executable();
    return bundle.empty() ? "" : bundle + "/Contents/Info.plist";
}

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". An "&" that starts none of the five entities is copied as it stands.
static std::string xml_unescape(const std::string &s) {
    static const struct {
        const char *entity;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&') {
            for (const auto &e : entities) {
                const size_t len = strlen(e.entity);
                if (s.compare(i, len, e.entity) == 0) {
                    out += e.c;
                    i += len;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i++];
    }
    return out;
}

// pos may equal doc.size(), where nothing but an empty text matches; a larger pos makes compare
// throw std::out_of_range. skip_blanks keeps to this by returning at most doc.size().
static bool starts_at(const std::string &doc, size_t pos, const char *text) {
    return doc.compare(pos, strlen(text), text) == 0;
}

// Skips blanks and XML comments from pos.
static size_t skip_blanks(const std::string &doc, size_t pos) {
    for (;;) {
        while (pos < doc.size() && isspace((unsigned char)doc[pos]))
            pos++;
        if (!starts_at(doc, pos, "<!--")) return pos;
        const size_t end = doc.find("-->", pos + 4);
        // An unclosed comment swallows the rest of the document, so the caller's next starts_at
        // fails and parsing ends.
        if (end == std::string::npos) return doc.size();
        pos = end + 3;
    }
}

std::vector<std::string> plist_string_array(const std::string &plist_path, const char *key) {
    std::vector<std::string> result;
    std::ifstream in(plist_path);
    if (!in) return result;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string doc = ss.str();

    const std::string key_element = std::string("<key>") + key + "</key>";
    // This is a text search, not an XML parse: the first literal match of the key element counts,
    // at whatever depth it stands.
    const size_t at = doc.find(key_element);
    if (at == std::string::npos) return result;
    size_t pos = skip_blanks(doc, at + key_element.size());
    if (!starts_at(doc, pos, "<array>")) return result;
    pos += strlen("<array>");
    for (;;) {
        pos = skip_blanks(doc, pos);
        if (starts_at(doc, pos, "<string>")) {
            const size_t text = pos + strlen("<string>");
            const size_t end = doc.find("</string>", text);
            // A broken list drops the strings already collected too, so the caller gets the whole
            // array or nothing.
            if (end == std::string::npos) return {};
            result.push_back(xml_unescape(doc.substr(text, end - text)));
            pos = end + strlen("</string>");
        } else if (starts_at(doc, pos, "<string/>")) {
            result.push_back("");
            pos += strlen("<string/>");
        } else {
            // "</array>" ends the list; anything else is not a list of strings.
            return starts_at(doc, pos, "</array>") ? result : std::vector<std::string>{};
        }
    }
}

std::string standardize_path(const std::string &path) {
    std::string p = path;
    // Only "~" alone or before a slash is expanded; "~name/x" stays an ordinary relative path.
    // With HOME unset, "~/x" becomes "/x".
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
        const char *home = getenv("HOME");
        p = std::string(home ? home : "") + p.substr(1);
    }
    const bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty() || part == ".") continue;
        // Works on the text alone, without asking the file system about links. "/a/../../b"
        // becomes "/b", since ".." at the root is dropped; a relative path keeps its ".." because
        // what lies above it is unknown here.
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); i++)
        out += (i ? "/" : "") + parts[i];
    // A relative path that reduces to nothing, such as "./", is returned unreduced, so it still
    // names the current directory.
    return out.empty() ? (absolute ? "/" : p) : out;
}

void setupWorkingDirectory(bool finder_launch) {
    if (!finder_launch) return;
    const std::string bundle = main_bundle_path();
    if (bundle.empty()) return;
    const std::string parent = dirname_of(bundle);
    // A failed change is only reported and the program goes on in its old directory; a parent path
    // of 1024 bytes or more is skipped without a message.
    if (parent.size() < 1024 && chdir(parent.c_str()) != 0)
        fprintf(stderr, "Can not change into %s: %s\n", parent.c_str(), strerror(errno));
}

static bool is_directory(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // examined counts as none.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void findVelkorFilesDirectory(const std::string &plist_path) {
    const std::vector<std::string> entries = plist_string_array(plist_path, "VelkorHomeDirectories");
    for (const std::string &entry : entries) {
        const std::string path = standardize_path(entry);
        const bool dir = is_directory(path);
        // Stored before the result is acted on, so a hit can return at once. After a search
        // without a hit this holds the last entry, which is why the first one is copied again
        // below the loop. An empty list leaves the global untouched.
        safe_strncpy(gVelkorFilesDirectory, path.c_str(), sizeof(gVelkorFilesDirectory));
        printf("--> %s %d\n", path.c_str(), dir ? 1 : 0);
        if (dir) return;
    }
    if (!entries.empty())
        safe_strncpy(gVelkorFilesDirectory, standardize_path(entries[0]).c_str(),
                     sizeof(gVelkorFilesDirectory));
}

void findVelkorFilesDirectory() {
    const std::string plist = bundle_info_plist_path();
    if (!plist.empty()) {
        findVelkorFilesDirectory(plist);
        return;
    }
    // Outside a bundle there is no list to search: the first entry of the bundle's own list, so that the
    // settings do not depend on the folder the program was started from.
    safe_strncpy(gVelkorFilesDirectory, standardize_path(VELKOR_HOME_FOLDER).c_str(),
                 sizeof(gVelkorFilesDirectory));
}

// ---- The application menu ----

MenuItem menu_items[MENU_ITEMS] = {
    {MENU_SETUP, "Setup...", "", 0},        {MENU_QUIT, "Quit Velkor", "", 0},
    {MENU_REBOOT, "Reboot", "", 0},         {MENU_SCREENSHOT, "Screenshot", "", 0},
    {MENU_FULLSCREEN, "Fullscreen", "", 0}, {MENU_DEBUG, "Debug", "", 0},
};

void refreshMenuKeys() {
    const bx_hotkeys_t &hk = bx_options.hotkey_keys;
    // Matched to menu_items by index, not by tag, so both lists must keep the same order: setup,
    // quit, reboot, screenshot, fullscreen, debug.
    const SDL_keysym *keys[MENU_ITEMS] = {&hk.setup,      &hk.quit,       &hk.reboot,
                                          &hk.screenshot, &hk.fullscreen, &hk.debug};
    for (int i = 0; i < MENU_ITEMS; i++) {
        const SDL_keysym &key = *keys[i];
        MenuItem &item = menu_items[i];
        safe_strncpy(item.key_equivalent, SDL_GetKeyName(key.sym), sizeof(item.key_equivalent));
        item.modifiers = 0;
        // Either side's key sets the bit: left shift with right control gives 1 | 2 = 3. Lock
        // states in key.mod are ignored.
        if (key.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) item.modifiers |= MENU_SHIFT;
        if (key.mod & (KMOD_LCTRL | KMOD_RCTRL)) item.modifiers |= MENU_CONTROL;
        if (key.mod & (KMOD_LALT | KMOD_RALT)) item.modifiers |= MENU_OPTION;
        if (key.mod & (KMOD_LMETA | KMOD_RMETA)) item.modifiers |= MENU_COMMAND;
    }
}

// SDL_PushEvent copies the event into the queue, so the local variable may go away. Only a
// key-down is sent, with just the symbol and modifiers filled in.
static void post_hotkey(const SDL_keysym &hotkey) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = hotkey.sym;
    event.key.keysym.mod = hotkey.mod;
    SDL_PushEvent(&event);
}

void doSetup() {
    post_hotkey(bx_options.hotkey_keys.setup);
}
void doFullscreen() {
    post_hotkey(bx_options.hotkey_keys.fullscreen);
}
void doScreenshot() {
    post_hotkey(bx_options.hotkey_keys.screenshot);
}
void doReboot() {
    post_hotkey(bx_options.hotkey_keys.reboot);
}
void doDebug() {
    post_hotkey(bx_options.hotkey_keys.debug);
}

void help() {
    printf("Oh help, where have ye gone?\n"
           "Sorry, there is no help available.\n\n"
           "The authors were too busy teaching the 68040 new tricks.\n"
           "[Rats] [Good, I never read it anyway]\n");
}

// Sends SDL_QUIT itself instead of the configured quit hotkey, so it does not depend on how that
// key is set.
void app_terminate() {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}
