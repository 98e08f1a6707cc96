#pragma once

#include "Control/AugerController.h"
#include "Control/AuxiliaryPower.h"
#include "Control/BlastSupervisor.h"
#include "Control/ControlApp.h"
#include "Control/CrossAugerController.h"
#include "Control/DataReporter.h"
#include "Control/DirectController.h"
#include "Control/DustControlController.h"
#include "Control/GateWatcher.h"
#include "Control/HerbicideController.h"
#include "Control/LiquidManager.h"
#include "Control/MaterialSupervisor.h"
#include "Control/OutputList.h"
#include "Control/PrewetController.h"
#include "Control/ShutdownSupervisor.h"
#include "Control/SkipSandingSupervisor.h"
#include "Control/SpeedoController.h"
#include "Control/SpinnerController.h"
#include "Control/SystemStateLogger.h"

// The objects of the control application, held by value. Declaration order is
// construction order: each object's timers are made in its argument order just
// before it, then its clock. Destruction runs in the reverse order, so the
// shutdown supervisor and the data reporter go before the controllers they refer
// to. Index 0 is the truck's own function, 1 the tow plough's. The output list
// comes first: it holds the outputs of every controller, joined once they are all
// made, for the shutdown supervisor.
class ControlApp::Impl {
public:
    explicit Impl(const ClockMaker& makeClock);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    OutputList outputs;
    SpeedoController speedo;
    BlastSupervisor blast;
    MaterialSupervisor material;
    AugerController auger;
    AugerController towPlowAuger;
    SpinnerController spinner;
    SpinnerController towPlowSpinner;
    PrewetController prewet;
    PrewetController towPlowPrewet;
    DirectController direct;
    DirectController towPlowDirect;
    DustControlController dustControl;
    HerbicideController herbicide;
    ShutdownSupervisor shutdown;
    DataReporter reporter;
    SystemStateLogger systemState;
    CrossAugerController crossAuger;
    AuxiliaryPower auxiliaryPower;
    LiquidManager liquid;
    GateWatcher gate;
    SkipSandingSupervisor skipSanding;
};
