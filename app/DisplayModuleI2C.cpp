/*
 * Drives a display module over SMBus at slave address 0x20 and mirrors its values in data items.
 * The constructor opens the bus and reads firmware, hardware revision, identity blocks and
 * settings. It always writes the shutdown hold back to the module. Only when the firmware read
 * succeeded does it start the five-voltage poll and write each setting back whenever its item
 * changes. The production test gives a blank module its identity, asks the module to store it,
 * polls the store status on a timer, then reads the identity back and writes a result code to
 * SelfTestDisplayResults. Every write of a setting or identity value is preceded by the
 * write-guard byte.
 */
#include "app/DisplayModuleI2C.h"

#include "app/LinuxSMBus.h"
#include "CoreData/Factory.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kSlaveAddress = 0x20;
// The voltage timer fires every 5 s, but only when the firmware read succeeded; otherwise it is
// disabled.
constexpr int kVoltagePollMs = 5000;
constexpr int kKeepAliveMs = 500;
constexpr int kStorePollMs = 10;
// At one poll per 10 ms, a store gives up after 200 unanswered polls. The count is of polls, not
// of measured time.
constexpr int kStoreWaitLimitMs = 2000;

constexpr std::uint8_t kFirmwareVersion = 0x01;
constexpr std::uint8_t kHardwareRevisionRead = 0x03;
constexpr std::uint8_t kHardwareRevisionWrite = 0x04;
constexpr std::uint8_t kPartNumberRead = 0x05;
constexpr std::uint8_t kPartNumberWrite = 0x06;
constexpr std::uint8_t kSerialNumberRead = 0x07;
constexpr std::uint8_t kSerialNumberWrite = 0x08;
constexpr std::uint8_t kDOMRead = 0x09;
constexpr std::uint8_t kDOMWrite = 0x0A;
// Each guarded write first sends the guard byte from the settings to this register, then the real
// write.
constexpr std::uint8_t kWriteGuard = 0x0E;
constexpr std::uint8_t kWatchDogTO = 0x11;
constexpr std::uint8_t kKeepAlive = 0x24;
constexpr std::uint8_t kStoreStatus = 0x2D;
constexpr std::uint8_t kStoreCommand = 0x2E;

// What the production test gives a blank module, and how a blank module shows.
constexpr std::uint32_t kPartNumber = 3325481;
constexpr int kBlankDOM = 10119;
constexpr char kHardwareRevision = 'A';
// Any other nonzero store status ends the wait as a failed store.
constexpr std::uint8_t kStoreSucceeded = 2;
constexpr int kShutdownHold = 90;

std::shared_ptr<CoreData::Datum<double>> DeclareVoltage(const char* name)
{
    return CoreData::WriteCachedDatum<double>::Declare(name, 0.0);
}

// The base-10 number at the start of the text; 0 when there is none.
int LeadingNumber(const std::string& text)
{
    // strtoll skips leading spaces and stops at the first non-digit, so "1234 X" gives 1234 and
    // "X12" gives 0.
    return static_cast<int>(std::strtoll(text.c_str(), nullptr, 10));
}

} // namespace

// Bundles a newly declared int item with the register and width used to read it, the error to log
// when that read fails, and the register and width used to write it back.
DisplayModuleI2C::Setting DisplayModuleI2C::MakeSetting(const char* name, int initial, std::uint8_t readRegister,
                                                        Width readWidth, const char* readError,
                                                        std::uint8_t writeRegister, Width writeWidth)
{
    return Setting{CoreData::Factory::latest()->Declare<int>(name, initial), readRegister, readWidth, readError,
                   writeRegister, writeWidth};
}

// Without an injected bus, the Linux SMBus implementation is used.
DisplayModuleI2C::DisplayModuleI2C() : DisplayModuleI2C(std::make_shared<LinuxSMBus>()) {}

DisplayModuleI2C::DisplayModuleI2C(std::shared_ptr<ISMBus> bus)
    : m_Bus(std::move(bus)),
      m_5VRef{0x19, "DisplayModuleI2C::Error retreiving 5V ref voltage.",
              std::make_shared<AnalogToVoltageConverter>(DeclareVoltage("Display5VRef"), 0.25, 0.00954159007352941)},
      m_33VRef{0x1B, "DisplayModuleI2C::Error retreiving 3.3V ref voltage.",
               std::make_shared<AnalogToVoltageConverter>(DeclareVoltage("Display33VRef"), 0.25, 0.0064453125)},
      m_18VRef{0x1D, "DisplayModuleI2C::Error retreiving 1.8V ref voltage.",
               std::make_shared<AnalogToVoltageConverter>(DeclareVoltage("Display18VRef"), 0.1, 0.00322265625)},
      m_SupplyRef{0x1F, "DisplayModuleI2C::Error retreiving supply voltage.",
                  std::make_shared<AnalogToVoltageConverter>(DeclareVoltage("DisplaySupplyRef"), 0.5, 0.030078125)},
      m_DashkeyRef{0x21, "DisplayModuleI2C::Error retrieving Dashkey voltage.",
                   std::make_shared<AnalogToVoltageConverter>(DeclareVoltage("DisplayDashkeyRef"), 0.5, 0.030078125)},
      m_BrownoutLvl(MakeSetting("DisplayBrownoutLvl", 0, 0x25, Width::Word,
                                "DisplayModuleI2C::Error retrieving brownout voltage level", 0x26, Width::Word)),
      m_BrownoutHyst(MakeSetting("DisplayBrownoutHyst", 0, 0x27, Width::Word,
                                 "DisplayModuleI2C::Error retrieving brownout voltage hysteresis level", 0x28,
                                 Width::Byte)),
      m_DashkeyActiveLvl(MakeSetting("DisplayDashkeyActiveLvl", 0, 0x29, Width::Word,
                                     "DisplayModuleI2C::Error retrieving dashkey voltage activation level", 0x2A,
                                     Width::Word)),
      m_DashkeyActiveHyst(MakeSetting("DisplayDashkeyActiveHyst", 0, 0x2B, Width::Word,
                                      "DisplayModuleI2C::Error retrieving dashkey activation hysteresis level", 0x2C,
                                      Width::Byte)),
      m_WatchDogTO(CoreData::Factory::latest()->Declare<int>("DisplayWatchDogTO", 0)),
      m_StartupDelay(MakeSetting("DisplayStartupDelay", 0, 0x13, Width::Word,
                                 "DisplayModuleI2C::Error retrieving start up delay.", 0x14, Width::Word)),
      m_ShutdownHold(MakeSetting("DisplayShutdownHold", 0, 0x15, Width::Word,
                                 "DisplayModuleI2C::Error retrieving shutdown delay value.", 0x16, Width::Word)),
      m_BlankTime(MakeSetting("DisplayBlankTime", 0, 0x17, Width::Word,
                              "DisplayModuleI2C::Error retrieving display blanking time.", 0x18, Width::Word)),
      m_WatchDogTime(CoreData::Factory::latest()->Declare<int>("DisplayWatchDogTime", 5)),
      m_ResetExplanation(MakeSetting("DisplayResetExplanation", 0, 0x0F, Width::Word,
                                     "DisplayModuleI2C::Error retrieving reset explanation.")),
      m_FirmwareVersion(CoreData::Factory::latest()->Get<std::string>("Version_DisplayFirmwareStr")),
      m_HardwareRevision(CoreData::Factory::latest()->Get<std::string>("Version_DisplayHardwareRevision")),
      m_ModemCode(MakeSetting("DisplayModemCode", 0, 0x0B, Width::Byte, "DisplayModuleI2C::Error retrieving modem code.",
                              0x0C, Width::Byte)),
      m_PartNumber(CoreData::Factory::latest()->Get<int>("DisplayPartNumber")),
      m_SerialNumber(CoreData::Factory::latest()->Get<int>("DisplaySerialNumber")),
      m_DOM(CoreData::Factory::latest()->Get<int>("DisplayDOM")),
      m_SelfTestResults(CoreData::Factory::latest()->Declare<int>("SelfTestDisplayResults", 0)),
      m_Comm(CoreData::Factory::latest()->Get<bool>("DisplayI2C_Comm")),
      m_SelfTestEnabled(CoreData::Factory::latest()->Declare<bool>("SelfTest_Enabled", false)),
      m_ProdTest(CoreData::Factory::latest()->Declare<bool>("DisplayProdTest", false)),
      m_ActivateShutdownWatchdogTime(CoreData::Factory::latest()->Declare<bool>("ActivateShutdownWatchdogTime", false)),
      m_VoltageTimer(CoreData::TimerFactory::Make(kVoltagePollMs, true)),
      m_KeepAliveTimer(CoreData::TimerFactory::Make(kKeepAliveMs, true)),
      m_StoreTimer(CoreData::TimerFactory::Make(kStorePollMs, true))
{
    // Nothing enables the keep-alive; the module's own defaults stand.
    m_KeepAliveTimer->SetEnabled(false);
    m_StoreTimer->SetEnabled(false);
    m_StoreTimer->handler = std::bind(&DisplayModuleI2C::OnStoreStatusPoll, this);

    // If the open or the slave selection fails, nothing is read or written, and m_Comm decides the
    // rest of the set-up from its existing value.
    if (!m_Bus->Open(kit::Settings::Path("/dev/i2c-1"))) {
        kit::Log::Error("Unable to open I2C dev node.");
    } else if (!m_Bus->SelectSlave(kSlaveAddress)) {
        kit::Log::Error("Unable to setup I2C slave communication.");
    } else {
        // The firmware read comes first because it is the read that sets m_Comm to true or false.
        ReadFirmwareVersion();
        ReadHardwareRevision();
        ReadSetting(m_ModemCode);
        ReadBlock(kPartNumberRead, m_PartNumber);
        ReadBlock(kSerialNumberRead, m_SerialNumber);
        ReadBlock(kDOMRead, m_DOM);
        // The reset explanation is read here but gets no change handler below, so it is never
        // written back.
        for (const Setting* setting : {&m_ResetExplanation, &m_StartupDelay, &m_ShutdownHold, &m_BlankTime, &m_BrownoutLvl,
                                       &m_BrownoutHyst, &m_DashkeyActiveLvl, &m_DashkeyActiveHyst})
            ReadSetting(*setting);
        // No handler is installed yet, so this is the only write of the hold here.
        m_ShutdownHold.item->Write(kShutdownHold);
        // The module gets the fixed hold on every start, whatever value was just read from it.
        WriteSetting(m_ShutdownHold);
    }

    // Only the firmware read sets the item; without a device it keeps its value.
    if (m_Comm->Read()) {
        // The voltages are read once at once, then every 5 s on the timer.
        m_VoltageTimer->handler = std::bind(&DisplayModuleI2C::ReadVoltages, this);
        ReadVoltages();
        // Each handler captures a pointer to a member Setting, which stays valid for the object's
        // life. The modem code and the reset explanation are left out, so edits to them are not
        // sent.
        for (Setting* setting : {&m_StartupDelay, &m_ShutdownHold, &m_BlankTime, &m_BrownoutLvl, &m_BrownoutHyst,
                                 &m_DashkeyActiveLvl, &m_DashkeyActiveHyst})
            setting->item->changed = [this, setting](CoreData::Datum<int>&, const int&) { WriteSetting(*setting); };
        m_KeepAliveTimer->handler = std::bind(&DisplayModuleI2C::WriteKeepAlive, this);
        // This handler and the watchdog-time handler both only disable the keep-alive timer.
        m_ActivateShutdownWatchdogTime->changed = std::bind(&DisplayModuleI2C::StopKeepAlive, this, 1000);
        m_WatchDogTime->changed = [this](CoreData::Datum<int>&, const int& period) {
            StopKeepAlive(static_cast<std::uint16_t>(period));
        };
    } else {
        m_VoltageTimer->SetEnabled(false);
    }

    // Called once now as well, so a self-test that is already enabled stops the keep-alive at
    // start.
    m_SelfTestEnabled->changed = std::bind(&DisplayModuleI2C::OnSelfTestEnabled, this);
    OnSelfTestEnabled();
    // Every change notification of DisplayProdTest starts a test, or queues one if a store is
    // pending.
    m_ProdTest->changed = std::bind(&DisplayModuleI2C::RunProductionTest, this);
}

DisplayModuleI2C::~DisplayModuleI2C() = default;

// Disables the keep-alive timer once start-up is over.
void DisplayModuleI2C::OnStartupComplete()
{
    m_WatchDogTime->Read();
    m_KeepAliveTimer->SetEnabled(false);
}

void DisplayModuleI2C::ReadFirmwareVersion()
{
    std::uint8_t version = 0;
    if (!m_Bus->ReadByte(kFirmwareVersion, version)) {
        m_Comm->Write(false);
        kit::Log::Error("DisplayModuleI2C::Error retrieving firmware version");
        return;
    }
    char text[4];
    // One hex digit per nibble: version 0x12 gives "1.2", and the widest, "F.F", fills the buffer
    // with its terminator.
    std::snprintf(text, sizeof text, "%X.%X", version >> 4, version & 0x0F);
    m_FirmwareVersion->Write(text);
    m_Comm->Write(true);
}

void DisplayModuleI2C::ReadHardwareRevision()
{
    std::uint8_t revision = 0;
    // Only an uppercase letter or a digit counts. Anything else, or a failed read, logs and leaves
    // the item unchanged.
    const bool valid = m_Bus->ReadByte(kHardwareRevisionRead, revision) &&
                       ((revision >= 'A' && revision <= 'Z') || (revision >= '0' && revision <= '9'));
    if (!valid) {
        kit::Log::Error("DisplayModuleI2C::Error retrieving hardware version");
        return;
    }
    m_HardwareRevision->Write(std::string(1, static_cast<char>(revision)));
}

void DisplayModuleI2C::ReadBlock(std::uint8_t reg, const IntItem& item)
{
    // The item is written either way; a failed read gives 0.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    if (!m_Bus->ReadBlock(reg, bytes, sizeof bytes))
        bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    // Little-endian: bytes {0x39, 0x30, 0, 0} give 12345. The top byte is widened to uint32 before
    // its 24-bit shift.
    const std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    item->Write(static_cast<int>(value));
}

// A byte or word is read according to the setting's width. On failure the item keeps its value and
// the setting's error is logged.
void DisplayModuleI2C::ReadSetting(const Setting& setting)
{
    bool ok = false;
    int value = 0;
    if (setting.readWidth == Width::Byte) {
        std::uint8_t byte = 0;
        ok = m_Bus->ReadByte(setting.readRegister, byte);
        value = byte;
    } else {
        std::uint16_t word = 0;
        ok = m_Bus->ReadWord(setting.readRegister, word);
        value = word;
    }
    if (ok)
        setting.item->Write(value);
    else
        kit::Log::Error(setting.readError);
}

void DisplayModuleI2C::ReadWatchDogTimeout()
{
    std::uint16_t word = 0;
    // A failed read writes -1, which no 16-bit reading can produce.
    m_WatchDogTO->Write(m_Bus->ReadWord(kWatchDogTO, word) ? int(word) : -1);
}

void DisplayModuleI2C::WriteSetting(const Setting& setting)
{
    const int value = setting.item->Read();
    // The item's value is cut to the write width. With a byte write, 300 is sent as 44.
    if (setting.writeWidth == Width::Byte)
        GuardedWriteByte(setting.writeRegister, static_cast<std::uint8_t>(value));
    else
        GuardedWriteWord(setting.writeRegister, static_cast<std::uint16_t>(value));
}

void DisplayModuleI2C::WriteModemCode(std::uint8_t value)
{
    GuardedWriteByte(m_ModemCode.writeRegister, value);
}

// The results of the guard and target writes are not checked.
void DisplayModuleI2C::GuardedWriteByte(std::uint8_t reg, std::uint8_t value)
{
    m_Bus->WriteByte(kWriteGuard, kit::Settings::DisplayWriteGuardByte());
    m_Bus->WriteByte(reg, value);
}

void DisplayModuleI2C::GuardedWriteWord(std::uint8_t reg, std::uint16_t value)
{
    m_Bus->WriteByte(kWriteGuard, kit::Settings::DisplayWriteGuardByte());
    m_Bus->WriteWord(reg, value);
}

void DisplayModuleI2C::GuardedWriteBlock(std::uint8_t reg, std::uint32_t value)
{
    // Same byte order as ReadBlock, so a value written here reads back unchanged.
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)};
    m_Bus->WriteByte(kWriteGuard, kit::Settings::DisplayWriteGuardByte());
    m_Bus->WriteBlock(reg, bytes, sizeof bytes);
}

void DisplayModuleI2C::ReadVoltage(const Voltage& voltage)
{
    std::uint16_t raw = 0;
    // A failed read logs and does not update the converter, so the voltage item keeps its previous
    // value.
    if (m_Bus->ReadWord(voltage.reg, raw))
        voltage.converter->Update(raw);
    else
        kit::Log::Error(voltage.readError);
}

void DisplayModuleI2C::ReadVoltages()
{
    for (const Voltage* voltage : {&m_SupplyRef, &m_5VRef, &m_33VRef, &m_18VRef, &m_DashkeyRef})
        ReadVoltage(*voltage);
}

void DisplayModuleI2C::StoreIdentity(std::function<void(bool)> done)
{
    // Expects no store to be pending; RunProductionTest queues requests to keep it so. The status
    // is checked once at once, and the timer only polls if the module is still busy.
    m_Bus->WriteByte(kStoreCommand, 1);
    m_StoreDone = std::move(done);
    m_StoreWaitedMs = 0;
    if (!CheckStoreStatus())
        m_StoreTimer->SetEnabled(true);
}

bool DisplayModuleI2C::CheckStoreStatus()
{
    // 0 while the module is busy; a failed read is asked again as well.
    std::uint8_t status = 0;
    // A busy module (status 0) and a failed read both count as not done yet.
    if (!m_Bus->ReadByte(kStoreStatus, status) || status == 0)
        return false;
    m_StoreTimer->SetEnabled(false);
    // m_StoreDone is cleared before the callback runs. The callback may start a queued test that
    // sets a new m_StoreDone, which must survive, and that test must not see the finished store as
    // still pending.
    auto done = std::move(m_StoreDone);
    m_StoreDone = nullptr;
    done(status == kStoreSucceeded);
    return true;
}

void DisplayModuleI2C::OnStoreStatusPoll()
{
    if (CheckStoreStatus())
        return;
    // Adds one poll period per unanswered tick. The callback sees false once the total reaches
    // 2000 ms.
    m_StoreWaitedMs += kStorePollMs;
    if (m_StoreWaitedMs < kStoreWaitLimitMs)
        return;
    // The module never answered: the store counts as failed.
    m_StoreTimer->SetEnabled(false);
    auto done = std::move(m_StoreDone);
    m_StoreDone = nullptr;
    done(false);
}

void DisplayModuleI2C::RunProductionTest()
{
    // One test at a time: a request during the store wait runs when it is over.
    if (m_StoreDone) {
        // Each queued request runs later, one per finished test, using the scanned values of that
        // later moment.
        ++m_QueuedTests;
        return;
    }

    CoreData::Factory* factory = CoreData::Factory::latest();
    // Both texts are read when the test runs, and each gives 0 if it does not start with digits.
    const int testDate = LeadingNumber(factory->Get<std::string>("testDOM")->Read());
    const int scannedSerial = LeadingNumber(factory->Get<std::string>("ScannedSerialNumber")->Read());

    // Any date other than the blank one means the module already has an identity. It is only read
    // back and judged, and nothing is written.
    if (m_DOM->Read() != kBlankDOM) {
        ReadBackIdentity();
        FinishProductionTest(Verdict(scannedSerial));
        return;
    }

    // All four identity values go to the module before a single store command.
    GuardedWriteBlock(kPartNumberWrite, kPartNumber);
    GuardedWriteBlock(kSerialNumberWrite, static_cast<std::uint32_t>(scannedSerial));
    GuardedWriteByte(kHardwareRevisionWrite, kHardwareRevision);
    GuardedWriteBlock(kDOMWrite, static_cast<std::uint32_t>(testDate));
    // A store that fails or times out gives result 5. Otherwise a read-back date that differs from
    // the test date gives 2, and any other case goes to Verdict.
    StoreIdentity([this, testDate, scannedSerial](bool stored) {
        if (!stored) {
            FinishProductionTest(5);
            return;
        }
        ReadBackIdentity();
        FinishProductionTest(m_DOM->Read() != testDate ? 2 : Verdict(scannedSerial));
    });
}

void DisplayModuleI2C::ReadBackIdentity()
{
    ReadBlock(kDOMRead, m_DOM);
    ReadHardwareRevision();
    ReadBlock(kPartNumberRead, m_PartNumber);
    ReadBlock(kSerialNumberRead, m_SerialNumber);
}

// Checks in order: a serial mismatch gives 3, then a wrong part number gives 4, then revision 'A'
// gives 1, and any other revision gives 5.
int DisplayModuleI2C::Verdict(int scannedSerial)
{
    if (m_SerialNumber->Read() != scannedSerial)
        return 3;
    if (m_PartNumber->Read() != static_cast<int>(kPartNumber))
        return 4;
    if (m_HardwareRevision->Read() == std::string(1, kHardwareRevision))
        return 1;
    return 5;
}

void DisplayModuleI2C::FinishProductionTest(int result)
{
    m_SelfTestResults->Write(result);
    // Runs at most one queued request per finished test, so queued requests run one after another.
    if (m_QueuedTests > 0) {
        --m_QueuedTests;
        RunProductionTest();
    }
}

void DisplayModuleI2C::WriteKeepAlive()
{
    // Sends the settings' keep-alive byte on each 500 ms tick while the timer is enabled.
    m_Bus->WriteByte(kKeepAlive, kit::Settings::DisplayKeepAliveByte());
}

void DisplayModuleI2C::StopKeepAlive(std::uint16_t)
{
    m_KeepAliveTimer->SetEnabled(false);
}

void DisplayModuleI2C::OnSelfTestEnabled()
{
    // Turning self-test off does not enable the keep-alive again.
    if (m_SelfTestEnabled->Read())
        m_KeepAliveTimer->SetEnabled(false);
}
