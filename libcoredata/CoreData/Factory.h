#pragma once

#include "CoreData/Datum.h"
#include "CoreData/ValueTypes.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace CoreData {

// The process-wide entry to the data store's items: one declare and one get
// operation per value type. Code asks latest() at the point of use and keeps
// only the handles it gets.
class Factory {
public:
    // A get could not bind the name: no such item, another value type, or the
    // data store could not be reached.
    class InvalidName : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The factory could not connect to the data store's bus, or its loop lost the connection.
    class ConnectionError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // Forgets this factory as the latest one if it still is.
    virtual ~Factory();

    // Each asks the data store to create the item with this initial value unless
    // an item of that name exists already.
    virtual void DeclareBoolDatum(const std::string& name, bool initial) = 0;
    virtual void DeclareByteBlockDatum(const std::string& name, ByteBlock initial) = 0;
    virtual void DeclareDataLoggingSystemStateDatum(const std::string& name, DataLoggingSystemState initial) = 0;
    virtual void DeclareDoubleDatum(const std::string& name, double initial) = 0;
    virtual void DeclareFileCommandDatum(const std::string& name, FileCommand initial) = 0;
    virtual void DeclareGenerateReportCommandDatum(const std::string& name, GenerateReportCommand initial) = 0;
    virtual void DeclareInt32Datum(const std::string& name, int initial) = 0;
    virtual void DeclareLinearAnalogSensorInfoListDatum(const std::string& name, LinearAnalogSensorInfoList initial) = 0;
    virtual void DeclareMaterialMapDatum(const std::string& name, MaterialMap initial) = 0;
    virtual void DeclareProportionalOutputMapDatum(const std::string& name, ProportionalOutputMap initial) = 0;
    virtual void DeclareRegisteredDeviceListDatum(const std::string& name, RegisteredDeviceList initial) = 0;
    virtual void DeclareStringDatum(const std::string& name, std::string initial) = 0;
    virtual void DeclareStringIntMapDatum(const std::string& name, StringIntMap initial) = 0;
    virtual void DeclareTimestampedInt32Datum(const std::string& name, Timestamped<int> initial) = 0;
    virtual void DeclareTimestampedUnsignedShortDatum(const std::string& name, Timestamped<unsigned short> initial) = 0;

    // Each returns a new handle of the item; throws InvalidName when the name
    // cannot be bound.
    virtual std::shared_ptr<Datum<bool>> GetBoolDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<ByteBlock>> GetByteBlockDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<DataLoggingSystemState>> GetDataLoggingSystemStateDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<double>> GetDoubleDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<FileCommand>> GetFileCommandDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<GenerateReportCommand>> GetGenerateReportCommandDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<int>> GetInt32Datum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<LinearAnalogSensorInfoList>> GetLinearAnalogSensorInfoListDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<MaterialMap>> GetMaterialMapDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<ProportionalOutputMap>> GetProportionalOutputMapDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<RegisteredDeviceList>> GetRegisteredDeviceListDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<std::string>> GetStringDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<StringIntMap>> GetStringIntMapDatum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<Timestamped<int>>> GetTimestampedInt32Datum(const std::string& name) = 0;
    virtual std::shared_ptr<Datum<Timestamped<unsigned short>>> GetTimestampedUnsignedShortDatum(const std::string& name) = 0;

    // A batch of declarations (see DeclareBatch): until EndBatch, a factory
    // that talks to the data store may send its declares and the reads of
    // first gets without waiting for each reply; a handle got meanwhile holds
    // its value only once EndBatch has returned. EndBatch waits for every
    // reply and throws the first failure, as the calls one by one would have.
    // Factories without a store do everything at once and ignore both.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}

    // The factory constructed last and not destroyed since. Throws
    // std::runtime_error when there is none.
    static Factory* latest();

    // The get operation of T's value type (defined for the fifteen value types).
    template <typename T>
    std::shared_ptr<Datum<T>> Get(const std::string& name);

    // Declares the item with a copy of the initial value, then gets it.
    template <typename T>
    std::shared_ptr<Datum<T>> Declare(const std::string& name, const T& initial);

protected:
    // Records the new object as the latest factory before any member of the
    // derived factory is built.
    Factory();
};

// The fifteen value types of the data store, in slot order, each with the word
// that names its operations: X(type, word).
#define COREDATA_STORE_VALUE_TYPES(X)                                                                   \
    X(bool, Bool)                                                                                       \
    X(::CoreData::ByteBlock, ByteBlock)                                                                 \
    X(::CoreData::DataLoggingSystemState, DataLoggingSystemState)                                       \
    X(double, Double)                                                                                   \
    X(::CoreData::FileCommand, FileCommand)                                                             \
    X(::CoreData::GenerateReportCommand, GenerateReportCommand)                                         \
    X(int, Int32)                                                                                       \
    X(::CoreData::LinearAnalogSensorInfoList, LinearAnalogSensorInfoList)                               \
    X(::CoreData::MaterialMap, MaterialMap)                                                             \
    X(::CoreData::ProportionalOutputMap, ProportionalOutputMap)                                         \
    X(::CoreData::RegisteredDeviceList, RegisteredDeviceList)                                           \
    X(::std::string, String)                                                                            \
    X(::CoreData::StringIntMap, StringIntMap)                                                           \
    X(::CoreData::Timestamped<int>, TimestampedInt32)                                                   \
    X(::CoreData::Timestamped<unsigned short>, TimestampedUnsignedShort)

#define COREDATA_FACTORY_TYPED_FORMS(Type, Word)                                                        \
    template <>                                                                                         \
    std::shared_ptr<Datum<Type>> Factory::Get<Type>(const std::string& name);                           \
    template <>                                                                                         \
    std::shared_ptr<Datum<Type>> Factory::Declare<Type>(const std::string& name, const Type& initial);

COREDATA_STORE_VALUE_TYPES(COREDATA_FACTORY_TYPED_FORMS)

#undef COREDATA_FACTORY_TYPED_FORMS

} // namespace CoreData
