#pragma once

#include "app/GpioPin.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <memory>

// Connects the board's own lines and files to data items:
// - every 100 ms: dash-key power (line 106, inverted) -> "DashKeyPower", boot
//   select (line 71) -> "SelfTestBootSelect", CPU temperature -> "CPU_C";
// - "BacklightLevel" -> the backlight brightness, on every change;
// - once "SelfTest_Enabled" has been true: "SelfTestLCDRst" -> line 85 (inverted)
//   and "SelfTestLCDEn" -> line 94.
// "DashKeyPower", "BacklightLevel" and "SelfTest_Enabled" must exist; the factory's
// InvalidName escapes the constructor otherwise.
class GPIO_Processor {
public:
    GPIO_Processor();
    ~GPIO_Processor();
    GPIO_Processor(const GPIO_Processor&) = delete;
    GPIO_Processor& operator=(const GPIO_Processor&) = delete;

    void Poll();
    void UpdateBacklight();
    void OnSelfTestEnabled();
    void UpdateSelfTestLCDEn();
    void UpdateSelfTestLCDRst();

private:
    std::shared_ptr<CoreData::Datum<bool>> m_DashKeyPower;
    std::shared_ptr<CoreData::Datum<double>> m_CpuTemperature;
    std::shared_ptr<CoreData::ITimer> m_PollTimer;
    std::shared_ptr<CoreData::Datum<int>> m_BacklightLevel;
    std::shared_ptr<CoreData::Datum<bool>> m_SelfTestEnabled;
    std::shared_ptr<CoreData::Datum<bool>> m_SelfTestLCDEn;
    std::shared_ptr<CoreData::Datum<bool>> m_SelfTestLCDRst;
    std::shared_ptr<CoreData::Datum<bool>> m_SelfTestBootSelect;

    GpioPin m_DashKeyPin;
    GpioPin m_BootSelectPin;
    GpioPin m_LCDResetPin;
    GpioPin m_LCDEnablePin;
};
