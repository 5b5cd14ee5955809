// The log calls of every component (dbprintf for detail, pdbprintf for what the user must see) and the
// in-memory log of 1,000 lines that the terminal debugger shows; the debugger adds its own members to
// this class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <termios.h>

class ndebug {
  public:
    static constexpr int LOG_LINES = 1000;

    // With [STARTUP] Debugger off both go to stderr; with it on, dbprintf only fills the in-memory log
    // and pdbprintf fills it and writes to stderr.
    static int dbprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    static int pdbprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

    // Start-up of the debugger's state: every log slot empty, no breakpoint.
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

    // ---- The terminal debugger (core/debugger.cpp) ----

    static constexpr int MAX_BREAKPOINTS = 256;
    static constexpr int HELP_LINES = 36;

    static int32_t tp;   // 0 line mode, 1 single-key mode, 2 memory browser; others act as 0
    static bool do_skip; // run forward until the PC is skipaddr
    static uint32_t skipaddr;
    static bool do_skip_value; // the value watch
    static int32_t value_test; // 0-2 byte, word, long equal to value; 3-5 changed from value
    static uint32_t value_addr;
    static uint32_t value;
    static bool breakpoint[MAX_BREAKPOINTS];
    static uint32_t breakpoint_address[MAX_BREAKPOINTS];
    static int32_t do_breakpoints; // active slots
    static char old_debug_cmd[80]; // the last command line, repeated by an empty one
    static struct termios savetty; // standard input's settings, restored after every raw-mode read
    static bool issavettyvalid;
    static const char *const strhelp[HELP_LINES];

    // Checks the stop conditions and, when one holds, runs the command loop.
    static void run();
    // The modes; each returns true to be called again, false to let the CPU run. nextpc is the address
    // after the current instruction; cdisasm and cmem are the disassembly and memory cursors.
    static bool canon(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem);
    static bool icanon(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem);
    static bool dm(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem);
    // The screen header: log panel, registers, the current instruction and "next PC".
    static void show(FILE *f, uint32_t &nextpc);
    static void instr_print(FILE *f, uint32_t &nextpc);
    static void m68k_print(FILE *f);
    static void showHelp(FILE *f);
    static void showTypes();
    static void log2phys(FILE *f, uint32_t addr);
    static void backtrace(FILE *f, uint32_t count);
    static void convertNo(char **p);
    // Binary digits, most significant first, no leading zeros ("" for 0); the caller frees it.
    static char *dectobin(int value);
    static void set_Ax(char **p);
    static void set_Dx(char **p);
    static void set_Px(char **p);
    static void set_Sx(char **p);
    static void ignore_ws(char **p);
    // Hexadecimal digits at the cursor after white space; 0 without any; wraps at 32 bits.
    static uint32_t readhex(char **p);
    // The digit `first` (0 when it is not one of the base) followed by the digits at the cursor.
    static uint32_t readhex(char first, char **p);
    static uint32_t readoct(char first, char **p);
    static uint32_t readbin(char first, char **p);
    static uint32_t readdec(char first, char **p);
    // Memory views and commands; the cursor functions take the rest of the command line.
    static void dumpmem(FILE *f, uint32_t addr, uint32_t *cursor, uint32_t lines);
    static void writeintomem(FILE *f, char **p);
    static void saveintofile(FILE *f, char **p);
    static void loadintomemory(FILE *f, char **p);
    static void errorintofile(FILE *f, char **p);
    // Restores the saved terminal settings when they are valid and marks them invalid.
    static void nexit();

  private:
    static void init_debugger();
    static void add_line(char *line);
    static void set_view_newest();
    static void rows_up(uint32_t n);
    static void rows_down(uint32_t n);
};
