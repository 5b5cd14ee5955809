// The host serial line behind the SCC's channel B: the base of host serial ports and the one on a host
// tty ([SERIAL] Serport), set raw so bytes pass unchanged both ways.
#pragma once

#include <cstdint>
#include <termios.h>

class Serial {
  public:
    virtual ~Serial() {}
    virtual void reset() {}
    virtual uint8_t getData() { return 0; }
    virtual void setData(uint8_t) {}
    virtual void setBaud(uint32_t) {}
    // Low byte: RR0 bits (0 receive available, 2 transmit empty, 5 CTS); high byte: pending sources in
    // RR3 order (bit 8 B external/status, bit 10 B receive).
    virtual uint16_t getStatus() { return 0; }
    virtual void setRTS(bool) {}
    virtual void setDTR(bool) {}
    virtual uint8_t getTBE() { return 0; }
    // The bytes waiting on the line at the last getStatus().
    virtual int waiting() { return 0; }
};

// The modem-line requests on a descriptor, replaceable so that a test can stand in a line that has them
// (Linux ptys refuse them).
class ModemLines {
  public:
    virtual ~ModemLines() {}
    // False when the line refuses the request.
    virtual bool get(int fd, int *bits);
    virtual bool set(int fd, int bits);
};

class Serialport : public Serial {
  public:
    // Opens [SERIAL] Serport; an empty setting or a path that cannot be opened leaves it without a line.
    Serialport();
    // Opens `path` with `modem` (not owned; null: the real requests).
    Serialport(const char *path, ModemLines *modem);
    ~Serialport() override;

    uint8_t getData() override;
    void setData(uint8_t byte) override;
    void setBaud(uint32_t rate) override;
    uint16_t getStatus() override;
    void setRTS(bool on) override;
    void setDTR(bool on) override;
    uint8_t getTBE() override { return 0; } // no transmit-empty interrupt is ever reported
    int waiting() override { return received; }

    bool isOpen() const { return fd >= 0; }

    // How long one byte may wait for a busy line before it is dropped.
    static constexpr int WRITE_BOUND_MS = 100;

  private:
    void open_line(const char *path);
    void make_raw(speed_t speed); // speed 0 keeps the current one
    void set_modem_bit(int bit, bool on);

    int fd = -1;
    ModemLines *modem;
    uint16_t last_status = 0;
    int received = 0;
    bool failing = false; // inside a run of failed writes (logged once)
};
