#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <boost/signals2/connection.hpp>
#include <map>
#include <memory>
#include <vector>

// A payload field whose bits each belong to a 1-bit child value: field bit i is child
// i's bit; bits without a child are 0 when sent and ignored when received. A change of
// any child makes the whole field emit m_Changed.
class BitfieldMappedValue : public MappedValue {
public:
    BitfieldMappedValue(unsigned int width, bool byteSwapped);

    // Makes the bit a 1-bit bool field over the item. A bit beyond the width is
    // reported as a fatal error and nothing is added.
    void Add(unsigned int bit, std::shared_ptr<CoreData::Datum<bool>> item);
    // Makes the given value the child of the bit, with the same check.
    void Add(unsigned int bit, std::shared_ptr<MappedValue> child);

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    void Attach(unsigned int bit, const std::shared_ptr<MappedValue>& child);

    std::map<unsigned int, std::shared_ptr<MappedValue>> m_Children;
    // Cut when the field goes, since a child may be shared and outlive it.
    std::vector<boost::signals2::scoped_connection> m_ChildConnections;
};
