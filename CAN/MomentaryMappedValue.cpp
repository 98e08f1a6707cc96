/*
 * Reads a push button from one bit and guards against a button held down across an EStopSignal
 * change or a node reconnect. These events set the stuck mark and write false to the button item.
 * Only a frame with the bit at 0 clears the mark. Each frame publishes the mark and writes the
 * bit, or false while stuck with suppression.
 */
#include "CAN/MomentaryMappedValue.h"

#include "CoreData/Factory.h"

#include <stdexcept>

std::shared_ptr<MomentaryMappedValue> MomentaryMappedValue::Create(const std::string& name,
                                                                   CommunicatingSignal& communicating,
                                                                   bool suppressWhileStuck)
{
    // The stuck item is named after the button.
    return std::make_shared<MomentaryMappedValue>(name, name, communicating, suppressWhileStuck);
}

std::shared_ptr<MomentaryMappedValue> MomentaryMappedValue::CreateNamed(const std::string& name,
                                                                        const std::string& stuckName,
                                                                        CommunicatingSignal& communicating,
                                                                        bool suppressWhileStuck)
{
    return std::make_shared<MomentaryMappedValue>(name, stuckName, communicating, suppressWhileStuck);
}

MomentaryMappedValue::MomentaryMappedValue(const std::string& name, const std::string& stuckName,
                                           CommunicatingSignal& communicating, bool suppressWhileStuck)
    : MappedValue(1, false),
      m_SuppressWhileStuck(suppressWhileStuck),
      m_Button(CoreData::WriteCachedDatum<bool>::GetLocal(name)),
      m_StuckItem(CoreData::WriteCachedDatum<bool>::Declare("XML_" + stuckName + "Stuck", false)),
      m_EStop(CoreData::Factory::latest()->Get<bool>("EStopSignal"))
{
    // Both handlers capture this: the destructor clears the first, and the scoped connection drops
    // the second.
    m_EStop->changed = [this](CoreData::Datum<bool>&, const bool&) { OnEStopChanged(); };
    m_CommunicatingConnection = communicating.connect([this](bool on) { OnCommunicating(on); });
}

MomentaryMappedValue::~MomentaryMappedValue()
{
    m_EStop->changed = nullptr;
}

void MomentaryMappedValue::Assign(Bits& data, const timespec&)
{
    const unsigned long raw = ExtractValue(data);
    // With suppression, while stuck, bit 1 writes false; bit 0 clears the mark and writes false;
    // the next bit 1 writes true.
    if (raw == 0)
        m_Stuck = false;
    m_StuckItem->Write(m_Stuck);
    m_Button->Write(m_Stuck && m_SuppressWhileStuck ? false : raw != 0);
}

void MomentaryMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("Momentary mapped value retrieval not supported");
}

void MomentaryMappedValue::OnEStopChanged()
{
    m_Stuck = true;
    m_Button->Write(false);
}

void MomentaryMappedValue::OnCommunicating(bool communicating)
{
    // Only the edge from false to true marks the button stuck, so the true sent on each tick while
    // the heartbeat lasts does not stick it again.
    if (communicating && !m_LastCommunicating) {
        m_Stuck = true;
        m_Button->Write(false);
    }
    m_LastCommunicating = communicating;
}
