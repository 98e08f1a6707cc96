/*
 * Logs an error when its message pointer changes, then at most once per RepeatMs.
 */
#include "Control/model/LastingError.h"

#include "kit/Log.h"

void LastingError::Report(const char* message)
{
    if (m_Error != message) {
        m_Error = message;
        m_Pacer = CoreData::ReportPacer(RepeatMs);
    }
    if (m_Pacer.Allow())
        kit::Log::Error("%s", message);
}
