#pragma once

#include "app/ISMBus.h"

// SMBus through a Linux I2C character device ("/dev/i2c-N") and its SMBus ioctls.
class LinuxSMBus : public ISMBus {
public:
    LinuxSMBus() = default;
    ~LinuxSMBus() override;
    LinuxSMBus(const LinuxSMBus&) = delete;
    LinuxSMBus& operator=(const LinuxSMBus&) = delete;

    bool Open(const std::string& device) override;
    // On failure the device is closed again, so that no transfer reaches a slave
    // that was never selected.
    bool SelectSlave(int address) override;

    bool ReadByte(std::uint8_t reg, std::uint8_t& value) override;
    bool WriteByte(std::uint8_t reg, std::uint8_t value) override;
    bool ReadWord(std::uint8_t reg, std::uint16_t& value) override;
    bool WriteWord(std::uint8_t reg, std::uint16_t value) override;
    bool ReadBlock(std::uint8_t reg, std::uint8_t* data, std::size_t length) override;
    bool WriteBlock(std::uint8_t reg, const std::uint8_t* data, std::size_t length) override;

private:
    void Close();

    int m_Fd = -1;
};
