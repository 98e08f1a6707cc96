#pragma once

#include "CoreData/Datum.h"

#include <memory>
#include <vector>

// One truck-wide joystick fault flag in the data store: the OR of its sources, the
// same fault of every joystick module. The six monitors exist once per process; the
// first joystick error handler makes them and every handler adds its flags.
class JoystickErrorMonitor {
public:
    // The six flags, in the order the monitors are made.
    enum Fault { BacklightComm, PushButton, Integrity, Normalization, OffCenter, Range, FaultCount };

    // The output is written through a write cache: an unchanged OR is not written again.
    explicit JoystickErrorMonitor(std::shared_ptr<CoreData::Datum<bool>> output);
    JoystickErrorMonitor(const JoystickErrorMonitor&) = delete;
    JoystickErrorMonitor& operator=(const JoystickErrorMonitor&) = delete;

    // Takes over the source's change handler (re-evaluates on every change) and keeps
    // the handle for as long as the monitor lives.
    void AddSource(std::shared_ptr<CoreData::Datum<bool>> source);
    // Writes the OR of every source to the output; false without sources.
    void Evaluate();

    // The process-wide monitor of the fault, or empty before CreateJoystickErrorMonitors.
    static std::shared_ptr<JoystickErrorMonitor> Get(Fault fault);
    // Drops the six monitors with their sources, so that the next handler makes them
    // anew. For tests, which run many configurations in one process; the program never
    // calls it.
    static void Discard();

private:
    friend void CreateJoystickErrorMonitors();

    std::vector<std::shared_ptr<CoreData::Datum<bool>>> m_Sources;
    std::shared_ptr<CoreData::Datum<bool>> m_Output;
};

// Makes each of the six monitors that does not exist yet, in fault order, over the
// data-store items "BacklightCommError", "JoystickPushButtonError",
// "JoystickIntegrityError", "JoystickNormalizationError", "JoystickOffCenterError" and
// "JoystickRangeError". A missing item throws CoreData::Factory::InvalidName.
void CreateJoystickErrorMonitors();
