#include "Control/supervision/DataReporter.h"

#include "CoreData/Factory.h"

#include <utility>

namespace {

CoreData::Factory& Store()
{
    return *CoreData::Factory::latest();
}

} // namespace

DataReporter::DataReporter(std::shared_ptr<CoreData::ITimer> timer, std::shared_ptr<ITimeProvider> clock)
    : m_Timer(std::move(timer)),
      m_Clock(std::move(clock)),
      m_Record(Store().Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState")),
      m_TowPlowRecord(Store().Get<CoreData::DataLoggingSystemState>("DataLogging_TP_SystemState")),
      m_KeyPower(Store().Get<bool>("DashKeyPower")),
      m_ClearCommand(MakeEnumerationByName<DataLoggingClearDataOptions>("ClearCommand")),
      m_GranularMaterial(Store().Get<int>("GranMaterialNumber")),
      m_PrewetMaterial(Store().Get<int>("PreMaterialNumber")),
      m_DirectMaterial(Store().Get<int>("DirectMaterialNumber")),
      m_TowPlowGranular(Store().Get<bool>("XMLConfig_TP_GranularEnabled")),
      m_TowPlowDirect(Store().Get<bool>("XMLConfig_TP_DirectEnabled")),
      m_SprayBarEnabled(Store().Get<bool>("Config_SprayBarEnabled")),
      m_SprayBarActive(Store().Get<bool>("SprayBarActive")),
      m_Granular(m_GranularMaterial->Read()),
      m_Prewet(m_PrewetMaterial->Read()),
      m_Direct(m_DirectMaterial->Read())
{
    m_Timer->handler = [this](CoreData::ITimer&) { Report(NO_CLEAR); };
    for (const auto& trigger : {m_KeyPower, m_SprayBarActive})
        trigger->changed = [this](CoreData::Datum<bool>&, const bool&) { Report(NO_CLEAR); };
    for (const auto& material : {m_GranularMaterial, m_PrewetMaterial, m_DirectMaterial})
        material->changed = [this](CoreData::Datum<int>&, const int&) { Report(NO_CLEAR); };
    m_ClearCommand->changed = [this](DataLoggingClearDataOptions option) { Report(option); };
    m_BookedUntil = Now();
    SetUnbooked({}, m_BookedUntil);
}

DataReporter::~DataReporter()
{
    m_Timer->handler = nullptr;
    for (const auto& trigger : {m_KeyPower, m_SprayBarActive})
        trigger->changed = nullptr;
    for (const auto& material : {m_GranularMaterial, m_PrewetMaterial, m_DirectMaterial})
        material->changed = nullptr;
    m_ClearCommand->changed = nullptr;
}

void DataReporter::AddLogger(std::shared_ptr<IDataLogger> logger)
{
    m_Loggers.push_back(std::move(logger));
}

void DataReporter::AddTowPlowLogger(std::shared_ptr<IDataLogger> logger)
{
    m_TowPlowLoggers.push_back(std::move(logger));
}

void DataReporter::Report(DataLoggingClearDataOptions option)
{
    CoreData::DataLoggingSystemState record, towPlow;
    for (const auto& logger : m_Loggers)
        logger->FillRecord(record);
    const std::int64_t filled = Now();
    // What a record holds stays unbooked until the data store has taken it.
    const Amounts main = Of(record);
    m_Pending = {m_Pending.kg + main.kg, m_Pending.litres + main.litres};
    if (TowPlowConfigured()) {
        for (const auto& logger : m_TowPlowLoggers)
            logger->FillRecord(towPlow);
        const Amounts towPlowed = Of(towPlow);
        m_Pending = {m_Pending.kg + towPlowed.kg, m_Pending.litres + towPlowed.litres};
        SetUnbooked({}, filled);
        Stamp(towPlow, option);
        m_TowPlowRecord->Write(towPlow);
        m_Pending = {m_Pending.kg - towPlowed.kg, m_Pending.litres - towPlowed.litres};
    }
    SetUnbooked({}, filled);
    Stamp(record, option);
    m_Record->Write(record);
    m_Pending = {};
    m_BookedUntil = filled;
    SetUnbooked({}, filled);
    m_Prewet = m_PrewetMaterial->Read();
    m_Granular = m_GranularMaterial->Read();
    m_Direct = m_DirectMaterial->Read();
}

void DataReporter::LookAtUnbooked()
{
    CoreData::DataLoggingSystemState held, towPlowHeld;
    for (const auto& logger : m_Loggers)
        logger->PeekRecord(held);
    if (TowPlowConfigured())
        for (const auto& logger : m_TowPlowLoggers)
            logger->PeekRecord(towPlowHeld);
    const Amounts main = Of(held), towPlow = Of(towPlowHeld);
    SetUnbooked({main.kg + towPlow.kg, main.litres + towPlow.litres}, Now());
}

DataReporter::Amounts DataReporter::Of(const CoreData::DataLoggingSystemState& record)
{
    return {UnbookedAmounts::Kilograms(record), UnbookedAmounts::Litres(record)};
}

bool DataReporter::TowPlowConfigured()
{
    return m_TowPlowGranular->Read() || m_TowPlowDirect->Read();
}

// The amounts beside those of the records not yet taken.
void DataReporter::SetUnbooked(Amounts amounts, std::int64_t to)
{
    m_Unbooked->Set({m_Pending.kg + amounts.kg, m_Pending.litres + amounts.litres, m_BookedUntil, to});
}

std::int64_t DataReporter::Now()
{
    return TimespecToNanoseconds(m_Clock->Now());
}

void DataReporter::Stamp(CoreData::DataLoggingSystemState& record, DataLoggingClearDataOptions option)
{
    record.delta_clear_flags = option;
    record.delta_granular_id = m_Granular;
    record.delta_prewet_id = m_Prewet;
    record.delta_direct_id = m_SprayBarEnabled->Read() ? m_Prewet : m_Direct;
    record.delta_dust_control_id = 0;
    record.delta_herbicide_id = 0;
}
