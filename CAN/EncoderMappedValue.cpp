/*
 * Assign turns each received encoder count into key strokes, one press-release pair of the up or
 * down key per step since the previous count.
 */
#include "CAN/EncoderMappedValue.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const int MaximumStrokes = 20;

} // namespace

EncoderMappedValue::EncoderMappedValue(int upKeyCode, int downKeyCode, unsigned int width, KeyEvents keys)
    : MappedValue(width, false), m_UpKeyCode(upKeyCode), m_DownKeyCode(downKeyCode), m_Keys(std::move(keys))
{
}

void EncoderMappedValue::Strokes(int key, int count) const
{
    for (int i = 0; i < count; ++i) {
        m_Keys.Send(key, 1);
        m_Keys.Send(key, 0);
    }
}

void EncoderMappedValue::Assign(Bits& data, const timespec&)
{
    const auto count = static_cast<std::uint8_t>(ExtractValue(data) & 0xFF);
    if (!m_Started) {
        m_Started = true;
        m_LastCount = count;
        return;
    }
    // Wrapping through uint8_t handles rollover: last 250, now 3 gives 9 up; last 3, now 250 gives
    // 247, minus 256 is -9, so nine strokes down.
    int step = static_cast<std::uint8_t>(count - m_LastCount);
    if (step > 127)
        step -= 256;
    // A step of 40 sends only 20 strokes; m_LastCount still moves on to the new count, so the rest
    // are dropped.
    step = std::clamp(step, -MaximumStrokes, MaximumStrokes);
    if (step > 0)
        Strokes(m_UpKeyCode, step);
    else if (step < 0)
        Strokes(m_DownKeyCode, -step);
    m_LastCount = count;
}

void EncoderMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("EncoderMappedValue retrieval not supported");
}

void EncoderMappedValue::Reset()
{
    m_Started = false;
}
