/*
 * Drops a field of the given width from the low end of a bit payload. The caller's file, line and
 * function go into the fatal error report.
 */
#include "CAN/SkipBits.h"

#include "CoreData/FatalError.h"

void SkipBits(Bits& data, unsigned int width, const char* file, int line, const char* function)
{
    if (data.size() < width) {
        ReportFatalError(file, line, function, "data.size() >= m_SizeMask.size()");
        // Padding up to the width lets the shift and shrink below end with an empty payload.
        data.resize(width);
    }
    data >>= width;
    data.resize(data.size() - width);
}
