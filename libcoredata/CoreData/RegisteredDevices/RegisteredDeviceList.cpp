/*
 * Looks up device records by part number together with one of serial number, module number or node
 * id, chosen by a member pointer. Contains queries only answer whether a match exists. Get lookups
 * return a reference into the list, or, after a fatal-error report, a shared default record.
 * GetNodeID answers 10000 on a miss. The list also builds E-stop views of its records and reads
 * three legacy-detection flags from the latest factory.
 */
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include "CoreData/Factory.h"
#include "CoreData/FatalError.h"
#include "CoreData/RegisteredDevices/DeviceWrapperFactory.h"

#include <algorithm>
#include <sstream>

namespace CoreData {

namespace {

// The node id answered for a device that is not listed.
constexpr unsigned int MissingNodeID = 10000;

// Builds the report text, for example "Module # 3 Part # 57241 was not found in the registered
// devices".
void ReportMissing(const char* file, int line, const char* function, const char* keyLabel, unsigned int key,
                   unsigned int partNumber)
{
    std::ostringstream message;
    message << keyLabel << key << " Part # " << partNumber << " was not found in the registered devices";
    ReportFatalError(file, line, function, message.str());
}

// The answer to a missed lookup: one record outside every list, set back to the
// default on each miss so that repeated misses take no further memory.
RegisteredDevice& MissingDevice()
{
    static RegisteredDevice missing;
    // The reset also drops any change a caller made through the reference from the previous miss.
    missing = RegisteredDevice();
    return missing;
}

} // namespace

RegisteredDeviceList::const_iterator RegisteredDeviceList::Find(unsigned int partNumber, Key key,
                                                                unsigned int value) const
{
    // find_if gives the first match in list order, so with duplicate keys a later record is never
    // found.
    return std::find_if(begin(), end(), [&](const RegisteredDevice& device) {
        return device.PartNumber == partNumber && device.*key == value;
    });
}

RegisteredDeviceList::iterator RegisteredDeviceList::Find(unsigned int partNumber, Key key, unsigned int value)
{
    // An empty erase turns the constant position into a modifiable one.
    const const_iterator found = static_cast<const RegisteredDeviceList&>(*this).Find(partNumber, key, value);
    return erase(found, found);
}

RegisteredDevice& RegisteredDeviceList::FindOrReport(unsigned int partNumber, Key key, unsigned int value,
                                                     const char* keyLabel, int line, const char* function)
{
    // The caller gets a reference it may write through; on a match, the write changes the listed
    // record.
    const auto found = Find(partNumber, key, value);
    if (found != end())
        return *found;
    // __FILE__ names this file, while the line and function come from the calling lookup.
    ReportMissing(__FILE__, line, function, keyLabel, value, partNumber);
    return MissingDevice();
}

bool RegisteredDeviceList::ContainsSerialNumber(unsigned int partNumber, unsigned int serialNumber) const
{
    return Find(partNumber, &RegisteredDevice::SerialNumber, serialNumber) != end();
}

bool RegisteredDeviceList::ContainsModuleNumber(unsigned int partNumber, unsigned int moduleNumber) const
{
    return Find(partNumber, &RegisteredDevice::ModuleNumber, moduleNumber) != end();
}

bool RegisteredDeviceList::ContainsNodeID(unsigned int partNumber, unsigned int nodeID) const
{
    return Find(partNumber, &RegisteredDevice::NodeID, nodeID) != end();
}

// A miss is reported with the lookup's signature as the field reports have always shown
// it, whatever compiler built the program.
RegisteredDevice& RegisteredDeviceList::GetBySerialNumber(unsigned int partNumber, unsigned int serialNumber)
{
    // __LINE__ is this line, so the report points at the lookup rather than at FindOrReport.
    return FindOrReport(partNumber, &RegisteredDevice::SerialNumber, serialNumber, "Serial # ", __LINE__,
                        "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetBySerialNumber(unsigned int, "
                        "unsigned int)");
}

RegisteredDevice& RegisteredDeviceList::GetByModuleNumber(unsigned int partNumber, unsigned int moduleNumber)
{
    return FindOrReport(partNumber, &RegisteredDevice::ModuleNumber, moduleNumber, "Module # ", __LINE__,
                        "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetByModuleNumber(unsigned int, "
                        "unsigned int)");
}

RegisteredDevice& RegisteredDeviceList::GetByNodeID(unsigned int partNumber, unsigned int nodeID)
{
    return FindOrReport(partNumber, &RegisteredDevice::NodeID, nodeID, "Node ID ", __LINE__,
                        "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetByNodeID(unsigned int, "
                        "unsigned int)");
}

unsigned int RegisteredDeviceList::GetNodeID(unsigned int partNumber, unsigned int moduleNumber)
{
    // A plain lookup by module number; the report carries the signature of GetNodeID.
    const auto found = Find(partNumber, &RegisteredDevice::ModuleNumber, moduleNumber);
    if (found != end())
        return found->NodeID;
    ReportMissing(__FILE__, __LINE__, "unsigned int CoreData::RegisteredDeviceList::GetNodeID(unsigned int, unsigned int)",
                  "Module # ", moduleNumber, partNumber);
    return MissingNodeID;
}

// Records whose part has no E-stop view add nothing; a part number that no view class takes is
// also reported by the factory.
std::list<std::shared_ptr<EStopDevice>> RegisteredDeviceList::GetEStopDevices() const
{
    std::list<std::shared_ptr<EStopDevice>> views;
    for (const RegisteredDevice& device : *this)
        if (auto view = DeviceWrapperFactory::BuildEStopDevice(device))
            views.push_back(std::move(view));
    return views;
}

// Appends without checking for a record with the same keys.
void RegisteredDeviceList::Add(const RegisteredDevice& device)
{
    push_back(device);
}

// Lists are equal only when they hold equal records in the same order.
bool RegisteredDeviceList::operator==(const RegisteredDeviceList& other) const
{
    return static_cast<const std::list<RegisteredDevice>&>(*this) ==
           static_cast<const std::list<RegisteredDevice>&>(other);
}

bool AnyLegacyDeviceDetected()
{
    // Stops at the first flag that reads true; a false result needs all three flags false.
    for (const char* name : {"LegacyWQEDetected", "LegacyTZLSDetected", "LegacyTZLRDetected"})
        if (Factory::latest()->Get<bool>(name)->Read())
            return true;
    return false;
}

} // namespace CoreData
