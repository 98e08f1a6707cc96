/*
 * Writes "CommStateValid" true once a settle timer expires. The timer runs only while "LSSActive"
 * is false and the flag is not yet set. Each change of "LSSActive" re-runs Update to start or stop
 * it.
 */
#include "CAN/CANOpen/CommStateValidator.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

CommStateValidator::CommStateValidator()
    : m_LssActive(CoreData::LocalFactory::GetDatum<bool>("LSSActive", false)),
      m_StateValid(CoreData::WriteCachedDatum<bool>::Declare("CommStateValid", false)),
      m_SettleTimer(CoreData::TimerFactory::Make(SettleMilliseconds, false))
{
    // Both handlers are owned by members of this object, so they never outlive it.
    m_LssActive->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    m_SettleTimer->handler = [this](CoreData::ITimer&) { OnSettled(); };
    // Disabled here so that Update alone decides whether the timer runs.
    m_SettleTimer->SetEnabled(false);
    Update();
}

void CommStateValidator::Update()
{
    // An assignment that starts during the settle time stops the timer. A later idle state enables
    // it again.
    if (m_LssActive->Read())
        m_SettleTimer->SetEnabled(false);
    else if (!m_StateValid->Read())
        m_SettleTimer->SetEnabled(true);
}

void CommStateValidator::OnSettled()
{
    // Stopped first, so the expiry writes the flag only once.
    m_SettleTimer->SetEnabled(false);
    m_StateValid->Write(true);
}
