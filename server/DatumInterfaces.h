/*
 * Gives each wire type its own adaptor class, an empty subclass of DatumAdaptor. Control passes
 * it, with that type, as the A of DBusDatum<T, A>. Read, Write, Changed and introspection all come
 * from DatumAdaptor, which also builds the interface name from the type word rather than from
 * these class names.
 */
#pragma once

#include "server/DatumAdaptor.h"
#include "server/WireTypes.h"

// The adaptors of the fifteen item interfaces, each named like its interface.
namespace com::quillanverto::CoreData {

// The leading :: is needed because inside com::quillanverto::CoreData an unqualified CoreData
// would name this namespace.
class BoolDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::Bool> {};
class Int32Datum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::Int32> {};
class DoubleDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::Double> {};
class StringDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::String> {};
class TimestampedInt32Datum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::TimestampedInt32> {};
class TimestampedUnsignedShortDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::TimestampedUnsignedShort> {};
class FileCommandDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::FileCommand> {};
class DataLoggingSystemStateDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::DataLoggingSystemState> {};
class RegisteredDeviceListDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::RegisteredDeviceList> {};
class GenerateReportCommandDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::GenerateReportCommand> {};
class LinearAnalogSensorInfoListDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::LinearAnalogSensorInfoList> {};
class MaterialMapDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::MaterialMap> {};
class ProportionalOutputMapDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::ProportionalOutputMap> {};
class StringIntMapDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::StringIntMap> {};
class ByteBlockDatum : public ::CoreData::DBus::DatumAdaptor<::CoreData::DBus::Wire::ByteBlock> {};

} // namespace com::quillanverto::CoreData
