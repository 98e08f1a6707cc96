#pragma once

#include "Control/model/OutputList.h"
#include "CoreData/Datum.h"

#include <memory>

class AugerController;
class DirectController;
class DustControlController;
class HerbicideController;
class PrewetController;
class SpeedoController;
class SpinnerController;

// Switches the spreader off as a whole when the spreading system stops being
// active: every change of "SystemActive" to false (also a repeated false) tells
// every material-flow controller to switch its outputs off, zeroes the published
// speed, then drives every output of the list (the outputs of all controllers,
// the cross augers' too) to 0. A change to true does nothing, and so does the value
// the item has when the supervisor is made; while the item reads false the
// controllers themselves drive nothing.
//
// The controllers and the list belong to the caller and must outlive the
// supervisor. "SystemActive" must exist in the data store.
class ShutdownSupervisor {
public:
    ShutdownSupervisor(AugerController& auger, AugerController& towPlowAuger, PrewetController& prewet,
                       PrewetController& towPlowPrewet, SpinnerController& spinner, SpinnerController& towPlowSpinner,
                       SpeedoController& speedo, DirectController& direct, DirectController& towPlowDirect,
                       DustControlController& dustControl, HerbicideController& herbicide, const OutputList& outputs);
    ~ShutdownSupervisor();
    ShutdownSupervisor(const ShutdownSupervisor&) = delete;
    ShutdownSupervisor& operator=(const ShutdownSupervisor&) = delete;

    void OnSystemActiveChanged(bool active);

private:
    AugerController& m_Auger;
    AugerController& m_TowPlowAuger;
    PrewetController& m_Prewet;
    PrewetController& m_TowPlowPrewet;
    SpinnerController& m_Spinner;
    SpinnerController& m_TowPlowSpinner;
    SpeedoController& m_Speedo;
    DirectController& m_Direct;
    DirectController& m_TowPlowDirect;
    DustControlController& m_DustControl;
    HerbicideController& m_Herbicide;
    const OutputList& m_Outputs;
    std::shared_ptr<CoreData::Datum<bool>> m_SystemActive;
};
