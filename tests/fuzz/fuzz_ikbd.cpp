// The keyboard processor's command parser and output ring, with the real MFP behind line 4. The input is
// a list of (operation, value) pairs: command byte, data read, key, mouse motion, control write, joystick
// event. After every step the ACIA's IRQ bit and the line's level agree, and a read that empties the ring
// leaves nothing signalled.
#include <cstdint>
#include <cstdlib>

#include "core/hardware.h"
#include "hardware/ikbd.h"
#include "hardware/mfp.h"
#include "host/hostdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    host_datetime_fix(1772719629);
    mfp = new MFP(0xFFFA00, 0x30);
    mfp->handleWrite(0xFFFA09, 0x40); // IERB: channel 6
    mfp->handleWrite(0xFFFA15, 0x40);
    IKBD *k = ikbd = new IKBD(0xFFFC00, 4);
    k->handleWrite(0xFFFC00, 0x96);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i], v = data[i + 1];
        switch (op % 6) {
        case 0:
            k->handleWrite(0xFFFC02, v);
            break;
        case 1:
            k->handleRead(0xFFFC02);
            break;
        case 2:
            k->SendKey(v);
            break;
        case 3:
            k->SendMouseMotion((int8_t)v * (op >> 3), (int8_t)(v * 37) * (op >> 5), op >> 6);
            break;
        case 4:
            k->handleWrite(0xFFFC00, v);
            break;
        case 5:
            if (v & 1)
                k->SendJoystickAxis(v >> 7, (v >> 1) & 3, (int8_t)op * 300);
            else if (v & 2)
                k->SendJoystickHat(v >> 7, v >> 2);
            else
                k->SendJoystickButton(v >> 7, op & 0x40);
            break;
        }
        const bool line_low = !(mfp->handleRead(0xFFFA01) & 0x10);
        const bool irq = k->handleRead(0xFFFC00) & 0x80;
        if (line_low != irq) abort();
    }
    // Drained, nothing is left signalled.
    for (int n = 0; n < 64; n++)
        k->handleRead(0xFFFC02);
    if ((k->handleRead(0xFFFC00) & 0x81) || !(mfp->handleRead(0xFFFA01) & 0x10)) abort();
    delete k;
    delete mfp;
    ikbd = nullptr;
    mfp = nullptr;
    return 0;
}
