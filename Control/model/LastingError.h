#pragma once

#include "CoreData/ReportPacer.h"

// An error a controller's step finds again at every step while it lasts (a control state
// it does not know): logged when it starts, and again at most every RepeatMs while it
// lasts, not at every step. Another message starts a new error; a step without the error
// clears it, so that the next time it comes it is logged at once.
class LastingError {
public:
    static constexpr int RepeatMs = 60000;

    void Report(const char* message);
    void Clear() { m_Error = nullptr; }

private:
    const char* m_Error = nullptr;
    CoreData::ReportPacer m_Pacer{RepeatMs};
};
