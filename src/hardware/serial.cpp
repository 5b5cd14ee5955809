#include "hardware/serial.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/ndebug.h"
#include "core/parameters.h"

bool ModemLines::get(int fd, int *bits) {
    return ioctl(fd, TIOCMGET, bits) == 0;
}
bool ModemLines::set(int fd, int bits) {
    return ioctl(fd, TIOCMSET, &bits) == 0;
}

static ModemLines real_modem;

Serialport::Serialport() : modem(&real_modem) {
    open_line(bx_options.serial.serport);
}

Serialport::Serialport(const char *path, ModemLines *modem) : modem(modem ? modem : &real_modem) {
    open_line(path);
}

void Serialport::open_line(const char *path) {
    if (!path || !path[0]) return;
    // Never the program's controlling terminal; reads and writes never block.
    fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        ndebug::pdbprintf("Serial port: can not open '%s': %s", path, strerror(errno));
        return;
    }
    make_raw(0);
}

Serialport::~Serialport() {
    if (fd < 0) return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    close(fd);
}

// A raw line: no flow control characters, no echo, no line editing, no output translation, eight data
// bits; the speed (unless one is given) and hardware flow control stay as they are.
void Serialport::make_raw(speed_t speed) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return; // not a tty: bytes pass as they are anyway
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (speed) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    tcsetattr(fd, TCSANOW, &t);
}

void Serialport::setBaud(uint32_t rate) {
    static const struct {
        uint32_t baud;
        speed_t speed;
    } speeds[] = {{50, B50},       {75, B75},         {110, B110},      {134, B134},     {150, B150},
                  {200, B200},     {300, B300},       {600, B600},      {1200, B1200},   {1800, B1800},
                  {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200}, {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {230400, B230400}};
    if (fd < 0) return;
    for (const auto &s : speeds)
        if (s.baud == rate) return make_raw(s.speed);
}

uint8_t Serialport::getData() {
    uint8_t byte = 0;
    if (fd < 0 || read(fd, &byte, 1) != 1) return 0;
    return byte;
}

// A busy line gets the byte as soon as it takes it, within a bound; a line that stays busy, or fails
// otherwise, loses the byte, so the CPU never hangs on a dead line. Once a write has failed, the
// following bytes are tried once each until one gets through again.
void Serialport::setData(uint8_t byte) {
    if (fd < 0) return;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(failing ? 0 : WRITE_BOUND_MS);
    for (;;) {
        const ssize_t n = write(fd, &byte, 1);
        if (n == 1) {
            failing = false;
            return;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
            if (!failing) ndebug::pdbprintf("Serial port: write failed, data dropped: %s", strerror(err));
            failing = true;
            return;
        }
        if (err == EINTR) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        pollfd p = {fd, POLLOUT, 0};
        if (left.count() <= 0 || poll(&p, 1, (int)left.count()) <= 0 || !(p.revents & POLLOUT)) {
            if (!failing) ndebug::pdbprintf("Serial port: the line does not take data, data dropped");
            failing = true;
            return;
        }
    }
}

uint16_t Serialport::getStatus() {
    if (fd < 0) return 0;
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0 || n < 0) n = 0;
    received = n;
    uint16_t status = 0x0004; // transmit empty
    if (n > 0) status |= 0x0401;
    int lines = 0;
    // A line without modem requests has CTS off: no status change is invented.
    if (modem->get(fd, &lines) && (lines & TIOCM_CTS)) status |= 0x0020;
    if ((status ^ last_status) & 0x0020) status |= 0x0100;
    last_status = status;
    return status;
}

void Serialport::set_modem_bit(int bit, bool on) {
    if (fd < 0) return;
    int lines = 0;
    if (!modem->get(fd, &lines)) return; // refused: the lines are left alone
    if (on)
        lines |= bit;
    else
        lines &= ~bit;
    modem->set(fd, lines);
}

void Serialport::setRTS(bool on) {
    set_modem_bit(TIOCM_RTS, on);
}
void Serialport::setDTR(bool on) {
    set_modem_bit(TIOCM_DTR, on);
}
