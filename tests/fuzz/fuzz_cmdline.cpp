// The command line: the input is split at NUL bytes into arguments after the program name, and goes
// through the early check, the option parser and the post-processing of the settings.
//
// The parser ends the process by design on --help, --version, an unknown option, an unknown locale and
// a missing configuration-file argument. This target's own exit() turns such an end back into a return
// from the parser, so that fuzzing goes on; outside the parser it is the C library's exit.
#include <csetjmp>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/parameters.h"

static jmp_buf parser_exit;
static bool in_parser = false;

extern "C" void exit(int status) noexcept {
    if (in_parser) longjmp(parser_exit, 1);
    auto real_exit = (void (*)(int))dlsym(RTLD_NEXT, "exit");
    real_exit(status);
    _exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args{"velkor"};
    std::string cur;
    for (size_t i = 0; i < size && args.size() < 64; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += (char)data[i];
        }
    }
    if (!cur.empty() && args.size() < 64) args.push_back(cur);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = (int)args.size();

    preset_cfg();
    config_file[0] = '\0';
    in_parser = true;
    if (setjmp(parser_exit) == 0) {
        early_cmdline_check(argc, argv.data());
        process_cmdline(argc, argv.data());
    }
    in_parser = false;
    postload_cfg();
    return 0;
}
