// The Ethernet native feature ("ETHERNET"): up to four host packet interfaces, eth0 to eth3, each with a
// receive thread that hands one frame at a time to the guest through interrupt level 3.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

#include "natfeat/nf_base.h"

class ETHERNETDriver : public NF_Base {
  public:
    static constexpr int MAX_ETH = 4;
    static constexpr uint32_t MAX_PACKET_SIZE = 9000;

    enum SubFunction : uint32_t {
        GET_VERSION = 0,
        XIF_INTLEVEL = 1,
        XIF_IRQ = 2,
        XIF_START = 3,
        XIF_STOP = 4,
        XIF_READLENGTH = 5,
        XIF_READBLOCK = 6,
        XIF_WRITEBLOCK = 7,
        XIF_GET_MAC = 8,
        XIF_GET_IPHOST = 9,
        XIF_GET_IPATARI = 10,
        XIF_GET_NETMASK = 11,
    };

    // One host interface. The receive thread writes `buffer` and `packetLength` only before it sets the
    // interface's pending bit, and not again until the guest's acknowledgement.
    class Handler {
      public:
        explicit Handler(int ethX);
        virtual ~Handler();
        Handler(const Handler &) = delete;
        Handler &operator=(const Handler &) = delete;

        // True when the interface works.
        virtual bool open() = 0;
        virtual bool close() = 0;
        // One frame into buf within a bounded wait: the bytes delivered, 0 when nothing arrived (or the
        // wake-up descriptor fired), negative on error.
        virtual int recv(uint8_t *buf, int size) = 0;
        // The host's result.
        virtual int send(const uint8_t *buf, int len) = 0;

        // Readable once stop has asked the receive thread to end; a receive wait watches it.
        int wakeupFd() const { return wakeFd; }
        bool stopRequested() const { return stopFlag.load(std::memory_order_acquire); }

        const int ethX;
        std::atomic<int32_t> packetLength{0};
        uint8_t buffer[MAX_PACKET_SIZE] = {};
        std::thread receiveThread;
        // Made by start with the thread, posted by the guest's acknowledgement.
        std::unique_ptr<std::counting_semaphore<>> ackSemaphore;

      private:
        friend class ETHERNETDriver;
        std::atomic<bool> stopFlag{false};
        int wakeFd;
    };

    // Makes the handler of interface n for `init`, or none. The default makes the packet-filter handler.
    using HandlerFactory = std::function<Handler *(int ethX)>;
    // Installs a factory (an empty one restores the default) and answers the one it replaces.
    static HandlerFactory setHandlerFactory(HandlerFactory factory);

    ETHERNETDriver();
    ~ETHERNETDriver() override;

    const char *name() override { return "ETHERNET"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;
    void reset() override;

    // The handler in slot n (tests).
    Handler *handler(int n) const { return (unsigned)n < MAX_ETH ? handlers[n] : nullptr; }

    // Bit n set while interface n holds a frame the guest has not acknowledged.
    std::atomic<uint32_t> pending_interrupts{0};

  private:
    enum GET_PAR { HOST_IP = 0, ATARI_IP = 1, NETMASK = 2 };

    void init();
    void exit();
    void receiveFunc(Handler *h);
    void startThread(Handler *h);
    void stopThread(Handler *h);
    // The handler of interface n, or none with the not-found line.
    Handler *getHandler(int32_t n);
    int32_t xif_irq(uint32_t mask);
    int32_t get_params(uint32_t n, uint32_t buffer, uint32_t size, GET_PAR which);
    int32_t macAddress(uint32_t n, uint32_t buffer, uint32_t length);
    void readPacket(Handler *h, uint32_t buffer, uint32_t length);
    void sendPacket(Handler *h, uint32_t buffer, uint32_t length);

    Handler *handlers[MAX_ETH] = {};
};
