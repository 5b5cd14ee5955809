// A native-feature call harness: parameters poked into the guest block, calls made through the registry as
// the pseudo-opcode makes them, a fresh host folder per test.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/newcpu.h"
#include "natfeat/nf_base.h"
#include "support/cpu_fixture.h"

// An access error with this fault address and SSW, raised before anything was copied.
#define EXPECT_ACCESS_ERROR(stmt, addr, ssw)                                                                 \
    do {                                                                                                     \
        regs.mmu_fault_addr = 0;                                                                             \
        try {                                                                                                \
            stmt;                                                                                            \
            ADD_FAILURE() << #stmt " did not fault";                                                         \
        } catch (m68k_exception & e) {                                                                       \
            EXPECT_EQ(e.prb, 2);                                                                             \
            EXPECT_EQ(regs.mmu_fault_addr, (uint32_t)(addr)) << std::hex << regs.mmu_fault_addr;             \
            EXPECT_EQ(regs.mmu_ssw, (ssw));                                                                  \
        }                                                                                                    \
    } while (0)

class DriverTest : public CpuTest {
  protected:
    static constexpr uint32_t ARGS = 0x10000; // the id, then parameters 0, 1, ...
    static constexpr uint32_t TEXT = 0x11000;
    static constexpr uint32_t BUF = 0x20000;
    static constexpr uint32_t RAM_END = 0x1FFFFFF; // 16 MB of FastRAM

    void SetUp() override {
        CpuTest::SetUp();
        dir =
            testing::TempDir() + "velkor_nf_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { NFDestroy(); }

    void poke_text(uint32_t a, const std::string &s) {
        std::memcpy(MEMBaseDiff + a, s.c_str(), s.size() + 1);
    }
    // The feature's id from its name, as the guest looks it up.
    uint32_t id_of(const std::string &name) {
        poke_text(TEXT, name);
        poke_l(ARGS, TEXT);
        return nf_get_id(ARGS);
    }
    int32_t call(uint32_t id, std::initializer_list<uint32_t> params, bool super = true) {
        poke_l(ARGS, id);
        uint32_t a = ARGS + 4;
        for (uint32_t p : params) {
            poke_l(a, p);
            a += 4;
        }
        return nf_call(ARGS, super);
    }
    // The vector of the guest exception a call raised, or 0.
    template <class F> int fault_of(F f) {
        try {
            f();
        } catch (m68k_exception &e) {
            return e.prb;
        }
        return 0;
    }

    static void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    static std::vector<uint8_t> read_bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};
