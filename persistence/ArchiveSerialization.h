#pragma once

// How the records and lists of the data store are laid out in boost text
// archives. The layout is a file format shared with older stores, exports and
// the display's tools: members, their order and the class versions must not
// change.

#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/ProportionalOutputInfo.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

// list.hpp of boost 1.74 uses this type without including it.
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <list>
#include <vector>

BOOST_CLASS_TRACKING(CoreData::ProportionalOutputInfo, boost::serialization::track_never)
BOOST_CLASS_TRACKING(CoreData::LinearAnalogSensorInfo, boost::serialization::track_never)
BOOST_CLASS_TRACKING(CoreData::LinearAnalogSensorInfoList, boost::serialization::track_never)
BOOST_CLASS_TRACKING(CoreData::RegisteredDevice, boost::serialization::track_never)
BOOST_CLASS_TRACKING(CoreData::RegisteredDeviceList, boost::serialization::track_never)

// Version 1 added the sensor's int.
BOOST_CLASS_VERSION(CoreData::LinearAnalogSensorInfo, 1)

BOOST_SERIALIZATION_SPLIT_FREE(CoreData::RegisteredDevice)

namespace boost {
namespace serialization {

template <class Archive>
void serialize(Archive& archive, CoreData::ProportionalOutputInfo& info, const unsigned int)
{
    archive & info.Minimum;
    archive & info.Maximum;
}

template <class Archive>
void serialize(Archive& archive, CoreData::LinearAnalogSensorInfo& info, const unsigned int version)
{
    archive & info.Name;
    archive & info.Units;
    archive & info.InputMin;
    archive & info.InputMax;
    archive & info.OutputMin;
    archive & info.OutputMax;
    if (version >= 1)
        archive & info.Parameter;
}

// The two lists write their own class information and then their elements
// exactly as a std::list of them does.
template <class Archive>
void serialize(Archive& archive, CoreData::LinearAnalogSensorInfoList& list, const unsigned int version)
{
    serialize(archive, static_cast<std::list<CoreData::LinearAnalogSensorInfo>&>(list), version);
}

// The node id comes before the module number; the flags are not stored.
template <class Archive>
void save(Archive& archive, const CoreData::RegisteredDevice& device, const unsigned int)
{
    std::vector<unsigned int> parameters(device.Parameters.begin(), device.Parameters.end());
    archive << device.PartNumber;
    archive << device.SerialNumber;
    archive << device.NodeID;
    archive << device.ModuleNumber;
    archive << device.Name;
    archive << parameters;
}

template <class Archive>
void load(Archive& archive, CoreData::RegisteredDevice& device, const unsigned int)
{
    std::vector<unsigned int> parameters;
    archive >> device.PartNumber;
    archive >> device.SerialNumber;
    archive >> device.NodeID;
    archive >> device.ModuleNumber;
    archive >> device.Name;
    archive >> parameters;
    device.Parameters.assign(parameters.begin(), parameters.end());
}

template <class Archive>
void serialize(Archive& archive, CoreData::RegisteredDeviceList& list, const unsigned int version)
{
    serialize(archive, static_cast<std::list<CoreData::RegisteredDevice>&>(list), version);
}

} // namespace serialization
} // namespace boost
