/*
 * Carries out each transfer as one I2C_SMBUS ioctl on the descriptor that Open got. Transfer fills
 * the request, and the byte, word and block methods pack or unpack the i2c_smbus_data union around
 * it. A descriptor of -1 means closed. Open closes any previous descriptor first, and a failed
 * SelectSlave closes it, so that every later transfer fails.
 */
#include "app/LinuxSMBus.h"

#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool Transfer(int fd, char readWrite, std::uint8_t reg, int size, i2c_smbus_data* data)
{
    if (fd < 0)
        return false;
    i2c_smbus_ioctl_data request{};
    request.read_write = readWrite;
    request.command = reg;
    request.size = size;
    request.data = data;
    return ioctl(fd, I2C_SMBUS, &request) >= 0;
}

} // namespace

LinuxSMBus::~LinuxSMBus()
{
    Close();
}

void LinuxSMBus::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    // Reset even when nothing was open, so Close can run repeatedly, including from the
    // destructor.
    m_Fd = -1;
}

bool LinuxSMBus::Open(const std::string& device)
{
    Close();
    // O_CLOEXEC keeps the descriptor out of any program this process later executes.
    m_Fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    return m_Fd >= 0;
}

bool LinuxSMBus::SelectSlave(int address)
{
    if (m_Fd >= 0 && ioctl(m_Fd, I2C_SLAVE, address) >= 0)
        return true;
    Close();
    return false;
}

bool LinuxSMBus::ReadByte(std::uint8_t reg, std::uint8_t& value)
{
    i2c_smbus_data data{};
    if (!Transfer(m_Fd, I2C_SMBUS_READ, reg, I2C_SMBUS_BYTE_DATA, &data))
        return false;
    value = data.byte;
    return true;
}

bool LinuxSMBus::WriteByte(std::uint8_t reg, std::uint8_t value)
{
    i2c_smbus_data data{};
    data.byte = value;
    return Transfer(m_Fd, I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE_DATA, &data);
}

bool LinuxSMBus::ReadWord(std::uint8_t reg, std::uint16_t& value)
{
    i2c_smbus_data data{};
    if (!Transfer(m_Fd, I2C_SMBUS_READ, reg, I2C_SMBUS_WORD_DATA, &data))
        return false;
    value = data.word;
    return true;
}

bool LinuxSMBus::WriteWord(std::uint8_t reg, std::uint16_t value)
{
    i2c_smbus_data data{};
    data.word = value;
    return Transfer(m_Fd, I2C_SMBUS_WRITE, reg, I2C_SMBUS_WORD_DATA, &data);
}

bool LinuxSMBus::ReadBlock(std::uint8_t reg, std::uint8_t* out, std::size_t length)
{
    if (length > I2C_SMBUS_BLOCK_MAX)
        return false;
    i2c_smbus_data data{};
    // In an I2C block transfer, block[0] carries the length asked for on the way in and the length
    // received on the way out. A reply shorter than asked counts as a failure. Example: length 4
    // copies block[1] through block[4] to out.
    data.block[0] = static_cast<std::uint8_t>(length);
    if (!Transfer(m_Fd, I2C_SMBUS_READ, reg, I2C_SMBUS_I2C_BLOCK_DATA, &data) || data.block[0] < length)
        return false;
    std::memcpy(out, &data.block[1], length);
    return true;
}

bool LinuxSMBus::WriteBlock(std::uint8_t reg, const std::uint8_t* in, std::size_t length)
{
    // Lengths over I2C_SMBUS_BLOCK_MAX (32) are refused before the copy into the fixed block
    // buffer.
    if (length > I2C_SMBUS_BLOCK_MAX)
        return false;
    i2c_smbus_data data{};
    data.block[0] = static_cast<std::uint8_t>(length);
    std::memcpy(&data.block[1], in, length);
    return Transfer(m_Fd, I2C_SMBUS_WRITE, reg, I2C_SMBUS_I2C_BLOCK_DATA, &data);
}
