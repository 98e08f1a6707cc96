#pragma once

#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <list>
#include <memory>

namespace CoreData {

class EStopDevice;

// The CAN devices known to the system, in wire order; lookups search from the front
// and find the first record whose part number and key match.
class RegisteredDeviceList : public std::list<RegisteredDevice> {
public:
    using std::list<RegisteredDevice>::list;

    bool ContainsSerialNumber(unsigned int partNumber, unsigned int serialNumber) const;
    bool ContainsModuleNumber(unsigned int partNumber, unsigned int moduleNumber) const;
    bool ContainsNodeID(unsigned int partNumber, unsigned int nodeID) const;

    // The first matching record inside the list. A miss is reported as a fatal
    // error and answered with a default record that belongs to no list; it is
    // reset on every miss, so it is valid only until the next one.
    RegisteredDevice& GetBySerialNumber(unsigned int partNumber, unsigned int serialNumber);
    RegisteredDevice& GetByModuleNumber(unsigned int partNumber, unsigned int moduleNumber);
    RegisteredDevice& GetByNodeID(unsigned int partNumber, unsigned int nodeID);
    // The node id of the first matching record; a miss is reported as a fatal
    // error and answered with 10000.
    unsigned int GetNodeID(unsigned int partNumber, unsigned int moduleNumber);

    // An E-stop view of every record that has one, in list order. A record whose
    // part number no view class takes is reported as a fatal error.
    std::list<std::shared_ptr<EStopDevice>> GetEStopDevices() const;

    // Appends a copy, without looking for an equal or conflicting record.
    void Add(const RegisteredDevice& device);

    bool operator==(const RegisteredDeviceList& other) const;
    bool operator!=(const RegisteredDeviceList& other) const { return !(*this == other); }

private:
    using Key = unsigned int RegisteredDevice::*;
    const_iterator Find(unsigned int partNumber, Key key, unsigned int value) const;
    iterator Find(unsigned int partNumber, Key key, unsigned int value);
    // The match, or the reported miss with the caller's line and signature.
    RegisteredDevice& FindOrReport(unsigned int partNumber, Key key, unsigned int value, const char* keyLabel,
                                   int line, const char* function);
};

// Whether any of the bool items "LegacyWQEDetected", "LegacyTZLSDetected" and
// "LegacyTZLRDetected" holds true; they are read in this order up to the first
// true one.
bool AnyLegacyDeviceDetected();

} // namespace CoreData
