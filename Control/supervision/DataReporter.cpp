/*
 * Turns what the registered loggers accumulated into delta records in the data store and keeps the
 * unbooked figures in step with each record's way there. A timer tick, a change of key power, the
 * spray bar or a material number, or a clear command calls Report, which fills, stamps and sends
 * the records. Report and Send move amounts between the unsent and sent running totals, and
 * SetUnbooked derives the published figures from them. LookAtUnbooked only peeks, so it can run
 * between reports without changing what the next record holds.
 */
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
    // Every trigger except the clear command reports with NO_CLEAR; the clear command passes its
    // own option on into the record's clear flags.
    m_Timer->handler = [this](CoreData::ITimer&) { Report(NO_CLEAR); };
    for (const auto& trigger : {m_KeyPower, m_SprayBarActive})
        trigger->changed = [this](CoreData::Datum<bool>&, const bool&) { Report(NO_CLEAR); };
    for (const auto& material : {m_GranularMaterial, m_PrewetMaterial, m_DirectMaterial})
        material->changed = [this](CoreData::Datum<int>&, const int&) { Report(NO_CLEAR); };
    m_ClearCommand->changed = [this](DataLoggingClearDataOptions option) { Report(option); };
    // The first record's interval starts at construction, and the unbooked figures start at zero
    // with from and to both at this time.
    m_BookedUntil = Now();
    SetUnbooked({}, m_BookedUntil);
}

DataReporter::~DataReporter()
{
    // Unhooks every callback the constructor set, so that no later tick or change calls Report on
    // a destroyed reporter.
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
    // Main loggers fill first and the fill time is taken after them; the tow-plough loggers fill
    // afterwards, only while a tow-plough function is configured, and their record is written
    // before the main one.
    CoreData::DataLoggingSystemState record, towPlow;
    for (const auto& logger : m_Loggers)
        logger->FillRecord(record);
    const std::int64_t filled = Now();
    // What a record holds is unbooked until the data store has taken it: in no record
    // sent until its write goes out, then sent and not acknowledged until it comes back.
    const Amounts main = Of(record);
    m_Unsent = {m_Unsent.kg + main.kg, m_Unsent.litres + main.litres};
    m_FilledUnsent = true;
    // Example: main 5 kg, tow-plough 2 kg. Unsent becomes 7; sending the tow-plough record leaves
    // 5 unsent and 2 sent, still counted from the last booked time because the main record is
    // pending; sending the main one leaves 0 unsent and 7 sent, counted from the fill time.
    if (TowPlowConfigured()) {
        for (const auto& logger : m_TowPlowLoggers)
            logger->FillRecord(towPlow);
        const Amounts towPlowed = Of(towPlow);
        m_Unsent = {m_Unsent.kg + towPlowed.kg, m_Unsent.litres + towPlowed.litres};
        Stamp(towPlow, option);
        Send(*m_TowPlowRecord, towPlow, towPlowed, filled, false);
    }
    Stamp(record, option);
    Send(*m_Record, record, main, filled, true);
    // Taken; so are, or never will be, those of a write that failed before.
    m_Unsent = {};
    m_FilledUnsent = false;
    m_Sent = {};
    m_SentRecords = 0;
    m_BookedUntil = filled;
    SetUnbooked({}, filled);
    // The material numbers were stamped before this rereading, so a record carries the numbers in
    // force since the last report and the next one starts with the current ones.
    m_Prewet = m_PrewetMaterial->Read();
    m_Granular = m_GranularMaterial->Read();
    m_Direct = m_DirectMaterial->Read();
}

void DataReporter::Send(CoreData::Datum<CoreData::DataLoggingSystemState>& item,
                        const CoreData::DataLoggingSystemState& record, Amounts amounts, std::int64_t filled, bool last)
{
    // The amounts move from unsent to sent and the figures are published before the write, so a
    // reader during the write already sees them as sent.
    m_Unsent = {m_Unsent.kg - amounts.kg, m_Unsent.litres - amounts.litres};
    m_FilledUnsent = !last;
    m_Sent = {m_Sent.kg + amounts.kg, m_Sent.litres + amounts.litres};
    ++m_SentRecords;
    m_SentUntil = filled;
    SetUnbooked({}, filled);
    item.Write(record);
}

void DataReporter::LookAtUnbooked()
{
    // After a completed report m_Unsent is zero, so these figures come from what the loggers hold
    // now.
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
    // Read on every call, so a configuration change takes effect with the next report or look.
    return m_TowPlowGranular->Read() || m_TowPlowDirect->Read();
}

// The amounts beside those of the records filled and not sent yet, and those of the
// records sent and not taken yet, apart.
void DataReporter::SetUnbooked(Amounts amounts, std::int64_t to)
{
    UnbookedAmounts::Figures figures;
    figures.kg = m_Unsent.kg + amounts.kg;
    figures.litres = m_Unsent.litres + amounts.litres;
    // What no record sent holds begins where the records sent end, unless a record
    // filled with them is still to go.
    figures.from = m_SentRecords > 0 && !m_FilledUnsent ? m_SentUntil : m_BookedUntil;
    figures.to = to;
    figures.sentRecords = m_SentRecords;
    figures.sentKg = m_Sent.kg;
    figures.sentLitres = m_Sent.litres;
    figures.sentFrom = m_BookedUntil;
    m_Unbooked->Set(figures);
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
    // With the spray bar enabled the direct channel is stamped with the prewet material number
    // instead of the direct one.
    record.delta_direct_id = m_SprayBarEnabled->Read() ? m_Prewet : m_Direct;
    record.delta_dust_control_id = 0;
    record.delta_herbicide_id = 0;
}
