// The clock that paces guest time: milliseconds since it was made or last reset. It counts whole
// milliseconds in 64 bits; the float forms are handed out for callers that want them, and lose
// millisecond resolution after about 4.7 hours.
#pragma once

#include <cstdint>

class HostClock {
  public:
    HostClock();
    virtual ~HostClock() {}

    // Host time in milliseconds (since SDL was initialised).
    virtual float getCurTime() { return (float)getCurTimeMs(); }
    virtual uint64_t getCurTimeMs();

    // Milliseconds since the clock was made or reset.
    float getClock() { return (float)getClockMs(); }
    uint64_t getClockMs() { return getCurTimeMs() - ref_ms; }
    void reset() { ref_ms = getCurTimeMs(); }

  protected:
    uint64_t ref_ms = 0;

  private:
    // SDL's 32-bit tick counter extended to 64 bits across its wrap (about 49.7 days).
    uint32_t last_ticks = 0;
    uint64_t ticks_high = 0;
};

// The clock by the system's time of day.
class HostClockUnix : public HostClock {
  public:
    HostClockUnix() { reset(); }
    float getCurTime() override;
    uint64_t getCurTimeMs() override;
};
