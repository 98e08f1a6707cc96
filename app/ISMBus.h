#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An SMBus adapter with one slave selected: the register transfers a device
// driver issues. Every operation returns whether the transfer succeeded; a bus
// that is not open, or whose slave could not be selected, fails every transfer.
class ISMBus {
public:
    virtual ~ISMBus() = default;

    // Opens the adapter's device node.
    virtual bool Open(const std::string& device) = 0;
    // Addresses every later transfer to the slave.
    virtual bool SelectSlave(int address) = 0;

    virtual bool ReadByte(std::uint8_t reg, std::uint8_t& value) = 0;
    virtual bool WriteByte(std::uint8_t reg, std::uint8_t value) = 0;
    // 16 bits as SMBus orders them.
    virtual bool ReadWord(std::uint8_t reg, std::uint16_t& value) = 0;
    virtual bool WriteWord(std::uint8_t reg, std::uint16_t value) = 0;
    // An I2C block of length bytes (at most 32).
    virtual bool ReadBlock(std::uint8_t reg, std::uint8_t* data, std::size_t length) = 0;
    virtual bool WriteBlock(std::uint8_t reg, const std::uint8_t* data, std::size_t length) = 0;
};
