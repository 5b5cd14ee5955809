// Options for tests that start the whole machine in-process.
#include "support/machine_options.h"

#include "core/cmdline.h"
#include "core/parameters.h"
#include "support/cpu_fixture.h"

void machine_test_options() {
    guest_memory_setup();
    preset_cfg();
    postload_cfg();
    bx_options.startup.grab_mouse = false;
    bx_options.serial.serport[0] = '\0';
    boot_lilo = false;
    boot_emutos = true;
    startupGUI = false;
}
