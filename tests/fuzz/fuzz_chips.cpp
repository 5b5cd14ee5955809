// The small chips' register interfaces and the joypad button-map text. The input starts with a length
// byte and that many bytes of JoypadAButtons text; the rest is a list of (operation, value) pairs: a
// register write or read on the SCC (channel A or B, control or data), the clock, the YM2149, the joypad
// ports, the identification block or the memory controller, a poll of the serial line or an acknowledge,
// and host joystick events.
#include <cstdint>
#include <cstring>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "hardware/joypads.h"
#include "hardware/mmu.h"
#include "hardware/rtc.h"
#include "hardware/scc.h"
#include "hardware/serial.h"
#include "hardware/vlkdata.h"
#include "hardware/yamaha.h"
#include "host/hostdate.h"

// A line that always has a byte waiting and changes CTS on every poll.
class BusyLine : public Serial {
  public:
    uint8_t getData() override { return n++; }
    uint16_t getStatus() override { return (n & 1) ? 0x0525 : 0x0505; }
    int waiting() override { return n % 5; }
    uint8_t n = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static RTC *rtc_chip = [] {
        safe_strncpy(gVelkorFilesDirectory, fuzz::scratch().c_str(), sizeof(gVelkorFilesDirectory));
        bx_options.video.videl_monitor = -1;
        bx_options.video.boot_color_depth = -1;
        bx_options.tos.nvram_locale = -1;
        host_datetime_fix(1772719629);
        return new RTC(0xFF8960, 4); // kept for the whole run; its file is written only at the end
    }();
    if (size == 0) return 0;
    const size_t text_len = data[0] % 64 < size - 1 ? data[0] % 64 : size - 1;
    memcpy(bx_options.joysticks.joypad_a_buttons, data + 1, text_len);
    bx_options.joysticks.joypad_a_buttons[text_len] = '\0';
    data += 1 + text_len;
    size -= 1 + text_len;

    SCC *s = new SCC(0xFF8C81, 8);
    s->setSerial(new BusyLine);
    YAMAHA *y = new YAMAHA(0xFF8800, 4);
    JOYPADS *j = new JOYPADS(0xFF9200, 0x24);
    VLKDATA *v = new VLKDATA(0xF90000, 0x12);
    MMU *m = new MMU(0xFF8000, 8);
    BASE_IO *chips[] = {s, rtc_chip, y, j, v, m};
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i], value = data[i + 1];
        BASE_IO *d = chips[(op & 0x0F) % 6];
        const uint32_t address = d->base + ((op >> 4) % (d->size + 1)); // one beyond the end too
        switch ((op & 0x0F) / 6) {
        case 0:
            if (d->isMyHWRegister(address)) d->handleWrite(address, value);
            break;
        case 1:
            if (d->isMyHWRegister(address)) d->handleRead(address);
            break;
        default:
            if (value & 1)
                s->IRQ();
            else if (value & 2)
                s->doInterrupt();
            else if (value & 4)
                j->sendJoystickButton(op >> 7, value >> 3, op & 0x40);
            else if (value & 8)
                j->sendJoystickAxis(op >> 7, op & 3, (int8_t)value * 300);
            else
                j->sendJoystickHat(op >> 7, value >> 4);
            break;
        }
    }
    for (BASE_IO *d : chips)
        if (d != rtc_chip) delete d;
    SPCFLAGS_CLEAR(~0u);
    return 0;
}
