#pragma once

#include <boost/dynamic_bitset.hpp>
#include <boost/signals2/signal.hpp>
#include <ctime>

// A payload as a bit string; bit 0 is the least significant bit, block k holds bits
// 8k to 8k+7.
using Bits = boost::dynamic_bitset<unsigned char>;

// One field of a CAN payload, bound to something on the controller's side. Assign
// takes the field's bits off the low end of a received payload and applies them;
// Retrieve appends the field's bits to the low end of a payload being built. A field
// is at most 32 bits wide. While inactive, the field stands for its default value
// instead of its source. Mapped values are always held by std::shared_ptr.
class MappedValue {
public:
    MappedValue(unsigned int width, bool byteSwapped);
    MappedValue(const MappedValue&) = delete;
    MappedValue& operator=(const MappedValue&) = delete;

    virtual unsigned int GetSize() const;
    virtual bool IsByteSwapped() const;
    virtual ~MappedValue();

    virtual void Assign(Bits& data, const timespec& time) = 0;
    virtual void Retrieve(Bits& data) = 0;
    // Whether Assign reads the field's bits; a blank or a constant drops them unread, so
    // a received frame need not carry it when nothing read follows it.
    virtual bool ReadsData() const;

    // Both emit m_Changed on every call, also when the state does not change.
    virtual void Activate();
    virtual void Deactivate();
    // The value of the field while inactive; emits nothing.
    virtual void SetDefault(unsigned long value);

    // Emitted when the source changes and on activation or deactivation.
    boost::signals2::signal<void()> m_Changed;

protected:
    // Takes one field off the low end of the data: its low bits, or the default while
    // inactive, byte-swapped when flagged. The data shrinks by the width either way.
    unsigned long ExtractValue(Bits& data);
    // Lengthens the data by the width and puts the value (the default while inactive),
    // byte-swapped when flagged and cut to the width, into the new low bits.
    void InsertValue(Bits& data, unsigned long value);

    // Emits m_Changed; the change hook of every kind bound to a source.
    void NotifyChanged();

private:
    unsigned long Mask() const;

    const bool m_ByteSwapped;
    bool m_Active = true;
    unsigned long m_Default = 0;
    const Bits m_SizeMask;
};
