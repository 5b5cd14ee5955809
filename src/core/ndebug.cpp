// The log calls and the in-memory log ring.
#include "core/ndebug.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/parameters.h"

// Each filled slot owns a malloc'ed line, which is freed when the slot is reused or the log is
// initialised.
char *ndebug::dbbuffer[LOG_LINES];
// The slot the next line goes into, one past the newest.
uint32_t ndebug::dbend = 0;
// The oldest line's slot: 0 until the ring has filled once, then equal to dbend.
int32_t ndebug::dbstart = 0;
bool ndebug::dbfull = false;
// The slot shown in the top row of the log panel.
uint32_t ndebug::actualrow = 0;
int32_t ndebug::warnlen = 10;
int32_t ndebug::rowlen = 78;
std::mutex ndebug::log_lock;

// Without a terminal (a pipe, a service, a test) the panel is drawn for a 24-row screen.
static constexpr int DEFAULT_ROWS = 24;

int ndebug::get_len() {
    struct winsize ws;
    // A terminal can report 0 rows when its size is unknown, so such an answer counts as none.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row) return ws.ws_row;
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row) return ws.ws_row;
    return DEFAULT_ROWS;
}

void ndebug::init() {
    std::lock_guard<std::mutex> lock(log_lock);
    for (auto &slot : dbbuffer) {
        free(slot);
        slot = nullptr;
    }
    dbend = 0;
    dbstart = 0;
    dbfull = false;
    actualrow = 0;
    // Runs with log_lock held, and the mutex is not recursive: nothing in there may add a log
    // line.
    init_debugger();
}

// Caller holds log_lock.
void ndebug::set_view_newest() {
    // The panel leaves 12 rows for other output. With 24 rows and dbend at 40 the view starts at
    // slot 28; with dbend at 5 it starts at slot 993 in a full ring, or at 0 before that.
    int32_t rows = get_len() - 12;
    warnlen = rows;
    if (rows < 0) rows = 0;
    if ((int64_t)dbend >= rows)
        actualrow = dbend - rows;
    else
        actualrow = dbfull ? dbend - rows + LOG_LINES : 0;
}

// Takes ownership of line (null when it could not be formatted: the slot stays empty).
void ndebug::add_line(char *line) {
    std::lock_guard<std::mutex> lock(log_lock);
    free(dbbuffer[dbend]);
    dbbuffer[dbend] = line;
    if (++dbend == LOG_LINES) {
        dbend = 0;
        dbfull = true;
    }
    if (dbfull) dbstart = dbend;
    // Every new line moves the view back to the newest lines, which undoes any scrolling.
    set_view_newest();
}

static char *format_line(const char *fmt, va_list ap, int &len) {
    char *line = nullptr;
    len = vasprintf(&line, fmt, ap);
    // After a failure the pointer's content is undefined, so null is returned in its place.
    if (len < 0) {
        len = 0;
        return nullptr;
    }
    return line;
}

// One write per line, so that lines from two threads never mix.
static int write_stderr(const char *line, int len) {
    std::string out(line ? line : "", line ? len : 0);
    out += '\n';
    fwrite(out.data(), 1, out.size(), stderr);
    return (int)out.size();
}

int ndebug::dbprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int len;
    char *line = format_line(fmt, ap, len);
    va_end(ap);
    if (bx_options.startup.debugger) {
        // The ring owns the line from here on, so it is not freed.
        add_line(line);
        return len;
    }
    int n = write_stderr(line, len);
    free(line);
    return n;
}

int ndebug::pdbprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int len;
    char *line = format_line(fmt, ap, len);
    va_end(ap);
    // Comes before add_line: once the ring owns the text, another thread's logging could free it.
    int n = write_stderr(line, len);
    if (bx_options.startup.debugger)
        add_line(line);
    else
        free(line);
    return n;
}

void ndebug::warn_print(FILE *f) {
    std::lock_guard<std::mutex> lock(log_lock);
    int rows = get_len() - 12;
    for (int i = 0; i < rows; i++) {
        // The modulo carries the panel over the ring's end: from slot 993, the eighth row shows
        // slot 0.
        const char *line = dbbuffer[(i + actualrow) % LOG_LINES];
        if (line)
            fprintf(f, "%-*.*s|\n", (int)rowlen, (int)rowlen, line);
        else
            fprintf(f, "%*s|\n", (int)rowlen, "");
    }
}

void ndebug::write_log(FILE *f) {
    std::lock_guard<std::mutex> lock(log_lock);
    for (int k = 0; k < LOG_LINES; k++) {
        // Starting at dbstart gives age order in a full ring too; slots not yet filled are
        // skipped.
        const char *line = dbbuffer[(dbstart + k) % LOG_LINES];
        if (line) fprintf(f, "%s\n", line);
    }
}

void ndebug::reset_actualrow() {
    std::lock_guard<std::mutex> lock(log_lock);
    set_view_newest();
}

// The caller holds log_lock. Going up 10 from slot 5 wraps to 995 in a full ring and stops at 0
// otherwise.
void ndebug::rows_up(uint32_t n) {
    n %= LOG_LINES;
    if (actualrow >= n)
        actualrow -= n;
    else
        actualrow = dbfull ? actualrow - n + LOG_LINES : 0;
}

void ndebug::rows_down(uint32_t n) {
    if (actualrow + n < dbend)
        actualrow += n;
    else
        actualrow = dbfull ? (actualrow + n - dbend + LOG_LINES) % LOG_LINES : dbend;
}

void ndebug::set_actualrow(int n) {
    std::lock_guard<std::mutex> lock(log_lock);
    if (n < 0)
        rows_up((uint32_t)(-(int64_t)n));
    else if (n > 0)
        rows_down((uint32_t)n);
}
