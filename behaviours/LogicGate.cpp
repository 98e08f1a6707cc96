/*
 * Builds a gate's output name, fetches its in-process output item, creates the stuck flag that
 * goes with it, and reports a logic loop once.
 */
#include "behaviours/LogicGate.h"

#include "CoreData/FatalError.h"
#include "kit/Log.h"

// For example, kind "AND" and number 2 give "XML_AND2". m_OutputName is declared before m_Output,
// so it is ready when m_Output uses it.
LogicGate::LogicGate(const std::string& kind, std::uint8_t number)
    : m_OutputName("XML_" + kind + std::to_string(number)),
      m_Output(CoreData::WriteCachedDatum<bool>::GetLocal(m_OutputName)), m_Number(number)
{
}

std::shared_ptr<CoreData::WriteCachedDatum<bool>> LogicGate::MakeStuckOutput() const
{
    return CoreData::WriteCachedDatum<bool>::Declare(StuckCompanionName(m_OutputName), false);
}

void LogicGate::StopLoop()
{
    if (m_LoopReported)
        return;
    // The flag is set first, so only the first stop logs and reports; later stops of the same loop
    // return silently.
    m_LoopReported = true;
    kit::Log::Error("Logic loop through %s: evaluation stopped after %d nested evaluations", m_OutputName.c_str(), MaxNesting);
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Logic loop through " + m_OutputName);
}
