#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

#include <string>

namespace CoreData {

// The view of a joystick controller: the TZLR and TZLS controllers, the Oxvel
// grip and the Varkstell joystick. Parameters 2 to 6 hold the joystick's
// calibration constants, parameter 7 the part number the device reported.
class JoystickRegisteredDevice final : public GenericDevice {
public:
    explicit JoystickRegisteredDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static bool IsPartNumber(unsigned int partNumber);

    // Stores the reset reason without logging.
    void SetResetState(int reason) override;

    unsigned int GetFirmwareVersion() const { return static_cast<unsigned int>(GenericDevice::GetFirmwareVersion()); }
    void SetFirmwareVersion(unsigned int version) { GenericDevice::SetFirmwareVersion(static_cast<int>(version)); }
    // Whether the firmware version is the given one or older.
    bool IsFirmwareAtMost(unsigned int version) const { return GetFirmwareVersion() <= version; }

    int GetCalibrationConstant2() const { return Parameter(2); }
    int GetCalibrationConstant3() const { return Parameter(3); }
    int GetCalibrationConstant4() const { return Parameter(4); }
    int GetCalibrationConstant5() const { return Parameter(5); }
    int GetCalibrationConstant6() const { return Parameter(6); }

    // The part number the device reported, or the record's own while it reported none.
    unsigned int GetReportedPartNumber() const;
    void SetReportedPartNumber(unsigned int partNumber);

    bool IsTZLS() const { return device.PartNumber == TZLSPartNumber; }
    bool IsTZLR() const { return device.PartNumber == TZLRPartNumber; }
    // "TZLS", "TZLR", or "Oxvel" for every other part.
    std::string TypeName() const;

private:
    static constexpr unsigned int TZLRPartNumber = 57268;
    static constexpr unsigned int TZLSPartNumber = 57269;
    static constexpr unsigned int OxvelPartNumber = 738120;
    static constexpr unsigned int VarkstellPartNumber = 3319085;

    static constexpr std::size_t ReportedPartNumberIndex = 7;
};

} // namespace CoreData
