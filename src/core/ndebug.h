// The log calls of every component (dbprintf for detail, pdbprintf for what the user must see) and the
// in-memory log of 1,000 lines that the terminal debugger shows; the debugger adds its own members to
// this class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

class ndebug {
  public:
    static constexpr int LOG_LINES = 1000;

    // With [STARTUP] Debugger off both go to stderr; with it on, dbprintf only fills the in-memory log
    // and pdbprintf fills it and writes to stderr.
    static int dbprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    static int pdbprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

    // Start-up of the debugger's state; for the log: every slot empty.
    static void init();

    // The terminal's row count (stdout, then stdin); 24 when neither is a terminal.
    static int get_len();

    // The log panel: terminal rows - 12 rows of rowlen columns, each ending in "|\n".
    static void warn_print(FILE *f);
    // Every line of the log, oldest first, whole, each followed by a newline (the debugger's L command).
    static void write_log(FILE *f);
    static void reset_actualrow();
    static void set_actualrow(int n);

    // The ring. Readers and writers hold log_lock.
    static char *dbbuffer[LOG_LINES];
    static uint32_t dbend;
    static int32_t dbstart;
    static bool dbfull;
    static uint32_t actualrow;
    static int32_t warnlen;
    static int32_t rowlen;
    static std::mutex log_lock;

  private:
    static void add_line(char *line);
    static void set_view_newest();
    static void rows_up(uint32_t n);
    static void rows_down(uint32_t n);
};
