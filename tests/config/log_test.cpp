// The log calls and the in-memory log: where lines go, the 1,000-line ring, the panel on a terminal and
// without one, and two threads logging at once.
#include <atomic>
#include <gtest/gtest.h>
#include <pty.h>
#include <sstream>
#include <thread>
#include <vector>

#include "config_test_util.h"
#include "core/ndebug.h"

namespace {

// std::getline drops the newline, so a text that ends in one yields no extra empty element, an
// empty text yields no lines, and blank lines in between are kept.
std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

// open_memstream sets buf and len only on a flush or close, so the string is built after fclose,
// by length. The buffer then belongs to the caller, hence free.
std::string log_text() {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ndebug::write_log(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

std::string panel_text() {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ndebug::warn_print(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

// The counts include the newline that each call adds: "abc" gives 3 + 1 and "n=42" gives 4 + 1.
// The ring stays empty on this path.
TEST(Log, WithoutTheDebuggerBothCallsWriteToStderr) {
    ndebug::init();
    bx_options.startup.debugger = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ndebug::dbprintf("%s", "abc"), 4);
    EXPECT_EQ(ndebug::pdbprintf("n=%d", 42), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "abc\nn=42\n");
    EXPECT_EQ(log_text(), "");
}

// Both calls store their line in the ring, but only pdbprintf also writes to stderr. The counts
// differ accordingly: "detail 1" returns its 8 characters, while "shown too" returns 9 plus the
// newline. run_child sends stdout to a file, so no terminal is present.
TEST(Log, WithTheDebuggerLinesGoToTheRing) {
    ChildResult r = run_child([](FILE *state) {
        ndebug::init();
        bx_options.startup.debugger = true;
        int a = ndebug::dbprintf("detail %d", 1);
        int b = ndebug::pdbprintf("shown %s", "too");
        fprintf(state, "%d %d\n%s", a, b, log_text().c_str());
    });
    EXPECT_EQ(r.status, 0) << "no terminal is no reason to stop";
    EXPECT_EQ(r.err, "shown too\n");
    EXPECT_EQ(r.state, "8 10\ndetail 1\nshown too\n");
}

TEST(Log, TheRingKeepsTheLast1000Lines) {
    ndebug::init();
    bx_options.startup.debugger = true;
    for (int i = 1; i <= 1001; i++)
        ndebug::dbprintf("line %d", i);
    // This test runs in the test process itself, so the flag is cleared before anything else logs.
    bx_options.startup.debugger = false;
    std::vector<std::string> lines = lines_of(log_text());
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 1001");
    EXPECT_TRUE(ndebug::dbfull);
    EXPECT_EQ(ndebug::dbstart, 1);
    EXPECT_EQ(ndebug::dbend, 1u);
}

// The panel on a pseudo-terminal of 20 rows: 8 rows, long lines cut at 78 columns but kept whole.
TEST(Log, PanelOnATerminal) {
    int master, slave;
    struct winsize ws = {};
    ws.ws_row = 20;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ChildResult r = run_child([&](FILE *state) {
        // Replaces the file run_child put on descriptor 1, before init and get_len run, so that
        // both find the pseudo-terminal there.
        dup2(slave, 1);
        ndebug::init();
        bx_options.startup.debugger = true;
        ndebug::dbprintf("%s", std::string(100, 'L').c_str());
        ndebug::dbprintf("short");
        fprintf(state, "%d\n%s", ndebug::get_len(), panel_text().c_str());
        fprintf(state, "--\n%s", log_text().c_str());
    });
    // Both ends stay open until run_child has waited for the child, which keeps its terminal alive
    // throughout.
    close(master);
    close(slave);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> out = lines_of(r.state);
    // One row count, 8 panel rows, the separator and 2 log lines make 12, so the indexing below
    // stays in bounds.
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out[0], "20");
    // Two lines in a ring that is not full: the view starts at slot 0.
    EXPECT_EQ(out[1], std::string(78, 'L') + "|");
    EXPECT_EQ(out[2], "short" + std::string(73, ' ') + "|");
    for (int i = 3; i <= 8; i++)
        EXPECT_EQ(out[i], std::string(78, ' ') + "|");
    EXPECT_EQ(out[9], "--");
    EXPECT_EQ(out[10], std::string(100, 'L'));
}

// Without a terminal the panel is drawn for 24 rows and the view follows the newest lines.
TEST(Log, PanelAndViewWithoutATerminal) {
    ChildResult r = run_child([](FILE *state) {
        ndebug::init();
        bx_options.startup.debugger = true;
        for (int i = 0; i < 30; i++)
            ndebug::dbprintf("l%d", i);
        fprintf(state, "%d %u", ndebug::get_len(), ndebug::actualrow);
        // With 30 lines and 12 panel rows the view starts at 30 - 12 = 18. The moves then give 13,
        // 0 (held at the start), 5, 30 (held at the line count) and 30; reset_actualrow returns to
        // 18.
        int moves[] = {-5, -100, 5, 100, 0};
        for (int m : moves) {
            ndebug::set_actualrow(m);
            fprintf(state, " %u", ndebug::actualrow);
        }
        ndebug::reset_actualrow();
        std::vector<std::string> panel = lines_of(panel_text());
        fprintf(state, " %u %zu %s", ndebug::actualrow, panel.size(), panel[0].substr(0, 3).c_str());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.state, "24 18 13 0 5 30 30 18 12 l18");
}

TEST(Log, TwoThreadsAtOnce) {
    constexpr int N = 5000;
    ChildResult r = run_child([](FILE *state) {
        ndebug::init();
        bx_options.startup.debugger = true;
        std::atomic<bool> stop{false};
        // Reads the ring and draws the panel for as long as the writers run; stop is set only
        // after both are joined, so reading overlaps the writing.
        std::thread reader([&] {
            FILE *null = fopen("/dev/null", "w");
            while (!stop) {
                ndebug::write_log(null);
                ndebug::warn_print(null);
            }
            fclose(null);
        });
        auto writer = [](int t) {
            for (int i = 0; i < N; i++) {
                if (i % 2)
                    ndebug::pdbprintf("T%d %06d", t, i);
                else
                    ndebug::dbprintf("T%d %06d", t, i);
            }
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        stop = true;
        reader.join();
        fputs(log_text().c_str(), state);
    });
    ASSERT_EQ(r.status, 0);
    // Every line on stderr whole, and each thread's lines in order.
    int next[2] = {1, 1}, count = 0;
    // Only odd values of i go through pdbprintf, so each thread's numbers on stderr start at 1 and
    // rise by 2. Two threads with 2500 such lines each give N in total.
    for (const std::string &l : lines_of(r.err)) {
        int t, i;
        ASSERT_EQ(sscanf(l.c_str(), "T%d %d", &t, &i), 2) << l;
        // "T0 000001" has 9 characters; a line mixed with another thread's text would differ in
        // length or fail to parse.
        ASSERT_EQ(l.size(), 9u) << l;
        ASSERT_TRUE(t == 0 || t == 1);
        EXPECT_EQ(i, next[t]);
        next[t] = i + 2;
        count++;
    }
    EXPECT_EQ(count, N);
    std::vector<std::string> ring = lines_of(r.state);
    ASSERT_EQ(ring.size(), 1000u);
    for (const std::string &l : ring)
        ASSERT_EQ(l.size(), 9u) << l;
}

} // namespace
