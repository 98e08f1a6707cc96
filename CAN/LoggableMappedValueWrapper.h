#pragma once

#include "CAN/MappedValue.h"

#include <memory>
#include <string>

// Logs every received value of another mapped value, "<label> : <value>", before that
// value takes it. Has the inner value's width and byte order. Receive only.
class LoggableMappedValueWrapper : public MappedValue {
public:
    LoggableMappedValueWrapper(const std::shared_ptr<MappedValue>& inner, const std::string& label);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<MappedValue> m_Inner;
    const std::string m_Label;
};
