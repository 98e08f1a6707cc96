#pragma once

#include "Control/granular/AugerController.h"
#include "Control/granular/AuxiliaryPower.h"
#include "Control/supervision/BlastSupervisor.h"
#include "Control/ControlApp.h"
#include "Control/spinners/CrossAugerController.h"
#include "Control/supervision/DataReporter.h"
#include "Control/liquid/DirectController.h"
#include "Control/liquid/DustControlController.h"
#include "Control/supervision/GateWatcher.h"
#include "Control/liquid/HerbicideController.h"
#include "Control/liquid/LiquidManager.h"
#include "Control/supervision/MaterialSupervisor.h"
#include "Control/model/OutputList.h"
#include "Control/liquid/PrewetController.h"
#include "Control/supervision/ShutdownSupervisor.h"
#include "Control/supervision/SkipSandingSupervisor.h"
#include "Control/speed/SpeedoController.h"
#include "Control/spinners/SpinnerController.h"
#include "Control/supervision/SystemStateLogger.h"

// The objects of the control application, held by value. Declaration order is
// construction order: each object's timers are made in its argument order just
// before it, then its clock. Destruction runs in the reverse order, so the
// shutdown supervisor and the data reporter go before the controllers they refer
// to. Index 0 is the truck's own function, 1 the tow plough's. The output list
// comes first: it holds the outputs of every controller, joined once they are all
// made, for the shutdown supervisor. The material supervisor comes before the blast
// supervisor: a request held as the blast supervisor is built starts a blast at once,
// at the blast rates that the material supervisor publishes.
class ControlApp::Impl {
public:
    explicit Impl(const ClockMaker& makeClock);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    OutputList outputs;
    SpeedoController speedo;
    MaterialSupervisor material;
    BlastSupervisor blast;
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
