#pragma once

#include "app/AnalogToVoltageConverter.h"
#include "app/ISMBus.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The link to the display unit's power-supervision module on SMBus ("/dev/i2c-1"
// under the settings' root, slave 0x20). Construction reads the module's identity
// and settings into data items; when the module answers, the voltages are polled
// every 5 s and every setting item is written back to the module when it changes.
// A notification of "DisplayProdTest" runs the production test, which gives a blank
// module its identity and reports in "SelfTestDisplayResults".
//
// Registers are read at odd addresses and written at the next even one. Writes of
// settings and of the identity are guarded: the write-guard byte goes to 0x0E first.
class DisplayModuleI2C {
public:
    // Over "/dev/i2c-1" through the Linux SMBus ioctls.
    DisplayModuleI2C();
    explicit DisplayModuleI2C(std::shared_ptr<ISMBus> bus);
    ~DisplayModuleI2C();
    DisplayModuleI2C(const DisplayModuleI2C&) = delete;
    DisplayModuleI2C& operator=(const DisplayModuleI2C&) = delete;

    // Called once when a normal start is complete.
    void OnStartupComplete();

    // The five voltages: supply, 5 V, 3.3 V, 1.8 V and dash key, in this order.
    void ReadVoltages();
    // The watchdog time-out into "DisplayWatchDogTO"; -1 when the read fails.
    void ReadWatchDogTimeout();
    // The register after the modem code (guarded).
    void WriteModemCode(std::uint8_t value);

    // Tells the module to store its identity registers, then waits for its status
    // on a timer, at most about 2 s. done(true) only when the module reports success.
    void StoreIdentity(std::function<void(bool stored)> done);
    // Result codes in "SelfTestDisplayResults": 1 passed, 2 the stored date of
    // manufacture does not read back, 3 serial number differs from the scanned one,
    // 4 part number differs, 5 storing failed or hardware revision is not "A".
    void RunProductionTest();

private:
    using IntItem = std::shared_ptr<CoreData::Datum<int>>;
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;
    using StringItem = std::shared_ptr<CoreData::Datum<std::string>>;

    enum class Width { None, Byte, Word };

    // An int item mirrored from a byte or word register; a writable one has a
    // register to write back to (guarded).
    struct Setting {
        IntItem item;
        std::uint8_t readRegister;
        Width readWidth;
        const char* readError;
        std::uint8_t writeRegister;
        Width writeWidth;
    };

    struct Voltage {
        std::uint8_t reg;
        const char* readError;
        std::shared_ptr<AnalogToVoltageConverter> converter;
    };

    static Setting MakeSetting(const char* name, int initial, std::uint8_t readRegister, Width readWidth,
                               const char* readError, std::uint8_t writeRegister = 0, Width writeWidth = Width::None);

    void ReadFirmwareVersion();
    void ReadHardwareRevision();
    void ReadBlock(std::uint8_t reg, const IntItem& item);
    void ReadSetting(const Setting& setting);
    void ReadVoltage(const Voltage& voltage);
    void WriteSetting(const Setting& setting);
    void GuardedWriteByte(std::uint8_t reg, std::uint8_t value);
    void GuardedWriteWord(std::uint8_t reg, std::uint16_t value);
    void GuardedWriteBlock(std::uint8_t reg, std::uint32_t value);
    void ReadBackIdentity();
    int Verdict(int scannedSerial);
    void FinishProductionTest(int result);
    bool CheckStoreStatus();
    void OnStoreStatusPoll();

    void WriteKeepAlive();
    void StopKeepAlive(std::uint16_t period);
    void OnSelfTestEnabled();

    std::shared_ptr<ISMBus> m_Bus;

    Voltage m_5VRef;
    Voltage m_33VRef;
    Voltage m_18VRef;
    Voltage m_SupplyRef;
    Voltage m_DashkeyRef;

    Setting m_BrownoutLvl;
    Setting m_BrownoutHyst;
    Setting m_DashkeyActiveLvl;
    Setting m_DashkeyActiveHyst;
    IntItem m_WatchDogTO;
    Setting m_StartupDelay;
    Setting m_ShutdownHold;
    Setting m_BlankTime;
    IntItem m_WatchDogTime;
    Setting m_ResetExplanation;

    StringItem m_FirmwareVersion;
    StringItem m_HardwareRevision;
    Setting m_ModemCode;
    IntItem m_PartNumber;
    IntItem m_SerialNumber;
    IntItem m_DOM;
    IntItem m_SelfTestResults;
    BoolItem m_Comm;
    BoolItem m_SelfTestEnabled;
    BoolItem m_ProdTest;
    BoolItem m_ActivateShutdownWatchdogTime;

    std::shared_ptr<CoreData::ITimer> m_VoltageTimer;
    std::shared_ptr<CoreData::ITimer> m_KeepAliveTimer;

    // The wait for the store status and the production tests asked for meanwhile.
    std::shared_ptr<CoreData::ITimer> m_StoreTimer;
    std::function<void(bool)> m_StoreDone;
    int m_StoreWaitedMs = 0;
    int m_QueuedTests = 0;
};
