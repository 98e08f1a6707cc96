#pragma once

#include "modules/Module.h"

#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>
#include <string>

// The simulator node (part 3325481). It is told the key power, a shutdown request and
// which hardware configuration runs: one transmit PDO, 0x200 + node id, every 300 ms
// and on each change:
//   byte 0     bit 0 "DashKeyPower", bit 1 "ShutdownImmediately"
//   bytes 1-2  "Version_HardwareConfig_int", low byte first
//   bytes 3-4  "HardwareConfig_Revision_int", low byte first
//   bytes 5-7  0
// The revision number follows the configuration's revision letter
// "Version_HardwareConfigRev" ("A" 0 to "R" 17); any other text leaves it as it is.
// "SimulatorPresent" tells whether the node communicates.
class SimulatorModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3325481;

    SimulatorModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    // The change handler of "Version_HardwareConfigRev".
    void OnHardwareConfigRevChanged();

private:
    std::shared_ptr<CoreData::Datum<bool>> m_KeyPower;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_RevisionNumber;
    std::shared_ptr<CoreData::Datum<std::string>> m_RevisionLetter;
};
