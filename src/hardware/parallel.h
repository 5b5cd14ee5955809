// The printer port behind the YM2149's port B: the base of host printer ports and the one that writes the
// printed bytes to a host file, standard output or standard error ([PARALLEL] Type and File).
#pragma once

#include <cstdint>
#include <cstdio>

class Parallel {
  public:
    virtual ~Parallel() {}
    virtual void reset() {}
    virtual void setDirection(bool) {}
    virtual uint8_t getData() { return 0; }
    virtual void setData(uint8_t) {}
    virtual uint8_t getBusy() { return 0; }
    virtual void setStrobe(bool) {}
};

// Every byte is printed as it is written; the port is never busy. The output opens at the first byte.
class ParallelFile : public Parallel {
  public:
    ~ParallelFile() override;
    void reset() override {}
    void setDirection(bool) override {}
    uint8_t getData() override { return 0; }
    void setData(uint8_t byte) override;
    uint8_t getBusy() override { return 0; }
    void setStrobe(bool) override {}

  private:
    FILE *out = nullptr;
    bool opened = false; // the file is ours to close (standard streams never are)
};
