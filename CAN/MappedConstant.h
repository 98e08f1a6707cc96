#pragma once

#include "CAN/MappedValue.h"

#include <memory>

// A constant in a payload: received bits are dropped unread, the constant is sent.
class MappedConstant : public MappedValue {
public:
    // Byte-swapped.
    static std::shared_ptr<MappedConstant> Create(unsigned int width, unsigned long constant);
    static std::shared_ptr<MappedConstant> CreateUnswapped(unsigned int width, unsigned long constant);

    MappedConstant(unsigned int width, unsigned long constant, bool byteSwapped);

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;
    // False: the bits are dropped unread.
    bool ReadsData() const override;

private:
    const unsigned long m_Constant;
};
