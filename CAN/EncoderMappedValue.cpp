#include "CAN/EncoderMappedValue.h"

#include "CAN/KeyEvents.h"

#include <algorithm>
#include <stdexcept>

namespace {

const int MaximumStrokes = 20;

void Strokes(int key, int count)
{
    for (int i = 0; i < count; ++i) {
        KeyEvents::Send(key, 1);
        KeyEvents::Send(key, 0);
    }
}

} // namespace

EncoderMappedValue::EncoderMappedValue(int upKeyCode, int downKeyCode, unsigned int width)
    : MappedValue(width, false), m_UpKeyCode(upKeyCode), m_DownKeyCode(downKeyCode)
{
}

void EncoderMappedValue::Assign(Bits& data, const timespec&)
{
    const auto count = static_cast<std::uint8_t>(ExtractValue(data) & 0xFF);
    if (!m_Started) {
        m_Started = true;
        m_LastCount = count;
        return;
    }
    int step = static_cast<std::uint8_t>(count - m_LastCount);
    if (step > 127)
        step -= 256;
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
