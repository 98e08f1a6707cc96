#pragma once

#include "CAN/CANOpen/BlockSerializer.h"
#include "CAN/CANOpen/SDO_Sequence.h"
#include "CAN/MappedValue.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cantest {

// A number as a payload field, in either byte order.
class NumberValue : public MappedValue {
public:
    NumberValue(unsigned width, bool byteSwapped, unsigned long value = 0) : MappedValue(width, byteSwapped), value(value) {}

    void Assign(Bits& data, const timespec&) override
    {
        value = ExtractValue(data);
        ++assigned;
    }
    void Retrieve(Bits& data) override { InsertValue(data, value); }
    // A new value, as a bound item's change would give it.
    void Change(unsigned long next)
    {
        value = next;
        NotifyChanged();
    }

    unsigned long value;
    int assigned = 0;
};

// The bytes of a block download, and every byte block an upload delivered.
class Serializer : public BlockSerializer {
public:
    explicit Serializer(std::vector<unsigned char> data = {}) : data(std::move(data)) {}
    void Serialize(std::vector<unsigned char>& out) override { out = data; }
    void Deserialize(std::vector<unsigned char>& in) override { delivered.push_back(in); }

    std::vector<unsigned char> data;
    std::vector<std::vector<unsigned char>> delivered;
};

// A sequence under test: what it sends, on the node mapping's shared one-shot 500 ms
// time-out timer, on a virtual clock.
class SdoTest : public ItemTest {
protected:
    SdoTest() : m_Timeout(CoreData::TimerFactory::Make(500, false)) { m_Timeout->SetEnabled(false); }

    SDO_Sequence::Sender Sender()
    {
        return [this](const CanMessage& frame) {
            m_Sent.push_back(frame);
            return true;
        };
    }
    void Start(SDO_Sequence& sequence) { sequence.Start(Sender(), m_Timeout); }
    // The frames sent since the last call, each as "id: bytes".
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> texts;
        for (const auto& frame : m_Sent) {
            char id[16];
            std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
            texts.push_back(id + Hex(frame));
        }
        m_Sent.clear();
        return texts;
    }
    // Counts the completions of the sequence.
    void CountCompletions(SDO_Sequence& sequence)
    {
        sequence.m_Completed.connect([this](const SDO_Sequence&) { ++m_Completions; });
    }

    // Records the failures the sequence reports, as "none" or the abort code in hexadecimal.
    void RecordFailures(SDO_Sequence& sequence)
    {
        sequence.m_Failed.connect([this](const SDO_Sequence&, const SDO_Failure& failure) {
            char text[16] = "none";
            if (failure.abortCode)
                std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(*failure.abortCode));
            m_Failures.push_back(text);
        });
    }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<CoreData::ITimer> m_Timeout;
    std::vector<std::string> m_Failures;
    std::vector<CanMessage> m_Sent;
    int m_Completions = 0;
};

} // namespace cantest
