#pragma once

#include "app/ISMBus.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace coredata::test {

// The display unit's power-supervision module as a register file behind an SMBus,
// for tests of the display-module link.
//
// - Every register holds a 32-bit value; byte, word and block reads give its low
//   8, 16 or 32 bits (a block of 4 least significant byte first).
// - A write to an even register sets the odd register before it, which reads it
//   back, except where the module needs more:
//   * guarded registers (0x0C, 0x14, 0x16, 0x18, 0x26, 0x28, 0x2A, 0x2C and the
//     identity registers 0x04, 0x06, 0x08, 0x0A) take a write only when the write
//     just before it put the guard byte into 0x0E; otherwise the write is dropped;
//   * identity writes (0x04, 0x06, 0x08, 0x0A) are held until a store command
//     (1 into 0x2E) succeeds: each read of the store status 0x2D then gives the
//     next scripted answer (the last one repeats), and the answer 2 applies them.
// - Failure injection: any register's reads or writes can be made to fail, and
//   the device can refuse to open or to select the slave (every transfer fails then).
//   A failed block read fills the caller's buffer with 0xEE.
// - Every transfer is logged, failed ones too.
class FakeDisplayModule : public ISMBus {
public:
    enum class Kind { Byte, Word, Block };
    struct Transfer {
        bool write;
        Kind kind;
        std::uint8_t reg;
        std::uint32_t value; // what was written, or what was read (0 when failed)
        bool ok;
    };

    // The guard byte the module accepts.
    explicit FakeDisplayModule(std::uint8_t guardByte);

    void Set(std::uint8_t reg, std::uint32_t value) { registers_[reg] = value; }
    std::uint32_t Get(std::uint8_t reg) const;

    void FailReads(std::uint8_t reg) { failedReads_.insert(reg); }
    void FailWrites(std::uint8_t reg) { failedWrites_.insert(reg); }
    void FailOpen() { openFails_ = true; }
    void FailSlave() { slaveFails_ = true; }
    // Answers of the store status after a store command; the default is {2}.
    void ScriptStoreStatus(std::vector<std::uint8_t> answers) { storeAnswers_ = std::move(answers); }

    const std::vector<Transfer>& Log() const { return log_; }
    std::vector<Transfer> Writes() const;
    // The registers read, in order.
    std::vector<std::uint8_t> Reads() const;
    void ClearLog() { log_.clear(); }

    std::string OpenedDevice() const { return device_; }
    int SelectedSlave() const { return slave_; }

    bool Open(const std::string& device) override;
    bool SelectSlave(int address) override;
    bool ReadByte(std::uint8_t reg, std::uint8_t& value) override;
    bool WriteByte(std::uint8_t reg, std::uint8_t value) override;
    bool ReadWord(std::uint8_t reg, std::uint16_t& value) override;
    bool WriteWord(std::uint8_t reg, std::uint16_t value) override;
    bool ReadBlock(std::uint8_t reg, std::uint8_t* data, std::size_t length) override;
    bool WriteBlock(std::uint8_t reg, const std::uint8_t* data, std::size_t length) override;

private:
    bool Read(Kind kind, std::uint8_t reg, std::uint32_t mask, std::uint32_t& value);
    bool Write(Kind kind, std::uint8_t reg, std::uint32_t value);

    const std::uint8_t guardByte_;
    std::map<std::uint8_t, std::uint32_t> registers_;
    std::map<std::uint8_t, std::uint32_t> pendingIdentity_;
    std::set<std::uint8_t> failedReads_;
    std::set<std::uint8_t> failedWrites_;
    std::vector<std::uint8_t> storeAnswers_{2};
    std::size_t storeAnswer_ = 0;
    bool storing_ = false;
    bool guardGiven_ = false;
    bool openFails_ = false;
    bool slaveFails_ = false;
    bool connected_ = false;
    std::string device_;
    int slave_ = -1;
    std::vector<Transfer> log_;
};

} // namespace coredata::test
