/*
 * Looks up the five inputs and three cached outputs by name, hooks each input's change to Update,
 * and runs Update once so the outputs hold a value from the start.
 */
#include "app/FullSystemActiveGenerator.h"

#include "CoreData/Factory.h"

FullSystemActiveGenerator::FullSystemActiveGenerator()
{
    auto factory = CoreData::Factory::latest();
    m_DashKeyPower = factory->Get<bool>("DashKeyPower");
    m_EStopSignal = factory->Get<bool>("EStopSignal");
    m_FullSystemActive = CoreData::WriteCachedDatum<bool>::Get("FullSystemActive");
    m_IOEnable = CoreData::WriteCachedDatum<bool>::Get("IOEnable");
    m_SpreaderDisabled = factory->Get<bool>("SpreaderDisabled");
    m_SpreaderLocked = factory->Get<bool>("SpreaderLocked");
    m_SpreaderPower = factory->Get<bool>("SpreaderPower");
    m_SystemActive = CoreData::WriteCachedDatum<bool>::Get("SystemActive");

    // The handler ignores the datum and value it is passed, because Update reads every input
    // again.
    auto update = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    for (const Input& input : {m_EStopSignal, m_DashKeyPower, m_SpreaderDisabled, m_SpreaderLocked, m_SpreaderPower})
        input->changed = update;
    Update();
}

void FullSystemActiveGenerator::Update()
{
    // Example: with the E-stop clear, the dash key on and the spreader locked, FullSystemActive
    // and IOEnable are true but SystemActive is false.
    m_FullSystemActive->Write(!m_EStopSignal->Read() && m_DashKeyPower->Read());
    m_IOEnable->Write(!m_EStopSignal->Read() && m_DashKeyPower->Read());
    m_SystemActive->Write(m_DashKeyPower->Read() && m_SpreaderPower->Read() && !m_EStopSignal->Read() &&
                          !m_SpreaderDisabled->Read() && !m_SpreaderLocked->Read());
}
