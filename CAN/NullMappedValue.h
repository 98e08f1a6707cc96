#pragma once

#include "CAN/MappedValue.h"

#include <memory>

// A payload position that carries no data: received bits are dropped unread, the
// constant is sent.
class NullMappedValue : public MappedValue {
public:
    static std::shared_ptr<NullMappedValue> Create(unsigned int width, unsigned long constant);

    NullMappedValue(unsigned int width, unsigned long constant);

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;
    // False: the bits are dropped unread.
    bool ReadsData() const override;

private:
    const unsigned long m_Constant;
};
