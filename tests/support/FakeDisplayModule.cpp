/*
 * Stands in for a display module on a register bus. Every transfer, failed or not, goes into a log
 * that Writes and Reads filter, and registers live in a map where an unset one reads as 0. Open
 * and SelectSlave decide whether transfers can succeed, and per-register failure sets make single
 * reads or writes fail. The byte, word and block calls all funnel into Read and Write, which apply
 * the guard rule and the store sequence.
 */
#include "support/FakeDisplayModule.h"

#include <algorithm>

namespace coredata::test {

namespace {

constexpr std::uint8_t kGuardRegister = 0x0E;
constexpr std::uint8_t kStoreStatus = 0x2D;
constexpr std::uint8_t kStoreCommand = 0x2E;

bool IsGuarded(std::uint8_t reg)
{
    switch (reg) {
    case 0x04: case 0x06: case 0x08: case 0x0A: case 0x0C: case 0x14: case 0x16:
    case 0x18: case 0x26: case 0x28: case 0x2A: case 0x2C:
        return true;
    default:
        return false;
    }
}

bool IsIdentity(std::uint8_t reg)
{
    return reg == 0x04 || reg == 0x06 || reg == 0x08 || reg == 0x0A;
}

} // namespace

FakeDisplayModule::FakeDisplayModule(std::uint8_t guardByte) : guardByte_(guardByte) {}

std::uint32_t FakeDisplayModule::Get(std::uint8_t reg) const
{
    auto it = registers_.find(reg);
    return it == registers_.end() ? 0 : it->second;
}

std::vector<FakeDisplayModule::Transfer> FakeDisplayModule::Writes() const
{
    std::vector<Transfer> writes;
    for (const Transfer& transfer : log_)
        if (transfer.write)
            writes.push_back(transfer);
    return writes;
}

std::vector<std::uint8_t> FakeDisplayModule::Reads() const
{
    std::vector<std::uint8_t> reads;
    for (const Transfer& transfer : log_)
        if (!transfer.write)
            reads.push_back(transfer.reg);
    return reads;
}

bool FakeDisplayModule::Open(const std::string& device)
{
    device_ = device;
    // Once SelectSlave clears connected_, only another Open sets it again.
    connected_ = !openFails_;
    return connected_;
}

bool FakeDisplayModule::SelectSlave(int address)
{
    slave_ = address;
    if (slaveFails_)
        connected_ = false;
    return connected_;
}

bool FakeDisplayModule::Read(Kind kind, std::uint8_t reg, std::uint32_t mask, std::uint32_t& value)
{
    const bool ok = connected_ && !failedReads_.count(reg);
    // A failed read logs and returns 0 as its value.
    value = 0;
    if (ok) {
        if (reg == kStoreStatus && storing_) {
            // Answers are used in order and the last one repeats. With answers 0, 2, the first
            // status read gives 0 and storing goes on; the second gives 2, ends storing and
            // commits the held identity values. With no answers, every read gives 0.
            value = storeAnswers_.empty() ? 0 : storeAnswers_[std::min(storeAnswer_, storeAnswers_.size() - 1)];
            ++storeAnswer_;
            if (value != 0)
                storing_ = false;
            if (value == 2) {
                for (const auto& [target, held] : pendingIdentity_)
                    registers_[target] = held;
                pendingIdentity_.clear();
            }
        } else {
            value = Get(reg) & mask;
        }
    }
    log_.push_back(Transfer{false, kind, reg, value, ok});
    return ok;
}

bool FakeDisplayModule::Write(Kind kind, std::uint8_t reg, std::uint32_t value)
{
    const bool ok = connected_ && !failedWrites_.count(reg);
    log_.push_back(Transfer{true, kind, reg, value, ok});
    if (!ok)
        return false;

    // The guard covers only the next successful write. Each such write clears it, and only a write
    // of guardByte_ to the guard register sets it again; failed writes return earlier and leave it
    // unchanged.
    const bool guardGiven = guardGiven_;
    guardGiven_ = reg == kGuardRegister && value == guardByte_;
    // A guarded write without the guard is logged as succeeding but changes nothing.
    if (IsGuarded(reg) && !guardGiven)
        return true; // the module ignores it; the bus cannot tell
    if (reg == kStoreCommand) {
        if (value == 1) {
            storing_ = true;
            storeAnswer_ = 0;
        }
    } else if (IsIdentity(reg)) {
        // Identity values are held under the register below and appear there only when a store
        // status read answers 2; the register itself updates at once below.
        pendingIdentity_[reg - 1] = value;
    } else if (reg % 2 == 0 && reg != kGuardRegister) {
        // A write of 7 to register 0x10 sets both 0x0F and 0x10 to 7.
        registers_[reg - 1] = value;
    }
    registers_[reg] = value;
    return true;
}

bool FakeDisplayModule::ReadByte(std::uint8_t reg, std::uint8_t& value)
{
    std::uint32_t read = 0;
    const bool ok = Read(Kind::Byte, reg, 0xFF, read);
    value = static_cast<std::uint8_t>(read);
    return ok;
}

bool FakeDisplayModule::WriteByte(std::uint8_t reg, std::uint8_t value)
{
    return Write(Kind::Byte, reg, value);
}

bool FakeDisplayModule::ReadWord(std::uint8_t reg, std::uint16_t& value)
{
    std::uint32_t read = 0;
    const bool ok = Read(Kind::Word, reg, 0xFFFF, read);
    value = static_cast<std::uint16_t>(read);
    return ok;
}

bool FakeDisplayModule::WriteWord(std::uint8_t reg, std::uint16_t value)
{
    return Write(Kind::Word, reg, value);
}

bool FakeDisplayModule::ReadBlock(std::uint8_t reg, std::uint8_t* data, std::size_t length)
{
    std::uint32_t read = 0;
    // Any length other than 4 fails without a transfer being logged.
    const bool ok = length == 4 && Read(Kind::Block, reg, 0xFFFFFFFF, read);
    // A failed transfer may leave anything in the caller's buffer.
    for (std::size_t i = 0; i < length; ++i)
        data[i] = ok ? static_cast<std::uint8_t>(read >> (8 * i)) : 0xEE;
    return ok;
}

bool FakeDisplayModule::WriteBlock(std::uint8_t reg, const std::uint8_t* data, std::size_t length)
{
    // As with reads, a wrong length fails before anything is logged.
    if (length != 4)
        return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(data[i]) << (8 * i);
    return Write(Kind::Block, reg, value);
}

} // namespace coredata::test
