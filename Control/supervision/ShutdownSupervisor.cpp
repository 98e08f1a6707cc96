/*
 * Turns every material-flow output off when "SystemActive" is written false: each controller's own
 * switch-off runs first, then the speedometer counts are reset, and finally the whole output list
 * is driven to 0.
 */
#include "Control/supervision/ShutdownSupervisor.h"

#include "Control/granular/AugerController.h"
#include "Control/liquid/DirectController.h"
#include "Control/liquid/DustControlController.h"
#include "Control/liquid/HerbicideController.h"
#include "Control/liquid/PrewetController.h"
#include "Control/speed/SpeedoController.h"
#include "Control/spinners/SpinnerController.h"
#include "CoreData/Factory.h"

ShutdownSupervisor::ShutdownSupervisor(AugerController& auger, AugerController& towPlowAuger, PrewetController& prewet,
                                       PrewetController& towPlowPrewet, SpinnerController& spinner,
                                       SpinnerController& towPlowSpinner, SpeedoController& speedo,
                                       DirectController& direct, DirectController& towPlowDirect,
                                       DustControlController& dustControl, HerbicideController& herbicide,
                                       const OutputList& outputs)
    : m_Auger(auger),
      m_TowPlowAuger(towPlowAuger),
      m_Prewet(prewet),
      m_TowPlowPrewet(towPlowPrewet),
      m_Spinner(spinner),
      m_TowPlowSpinner(towPlowSpinner),
      m_Speedo(speedo),
      m_Direct(direct),
      m_TowPlowDirect(towPlowDirect),
      m_DustControl(dustControl),
      m_Herbicide(herbicide),
      m_Outputs(outputs),
      m_SystemActive(CoreData::Factory::latest()->Get<bool>("SystemActive"))
{
    // The handler receives only the new value, so a write of false repeats the shutdown even when
    // the item already read false.
    m_SystemActive->changed = [this](CoreData::Datum<bool>&, const bool& active) { OnSystemActiveChanged(active); };
}

ShutdownSupervisor::~ShutdownSupervisor()
{
    // Clearing the handler keeps a later change from calling into the held references after this
    // object is gone.
    m_SystemActive->changed = nullptr;
}

void ShutdownSupervisor::OnSystemActiveChanged(bool active)
{
    if (active)
        return;
    m_Auger.OutputsOff();
    m_TowPlowAuger.OutputsOff();
    m_Prewet.OutputsOff();
    m_TowPlowPrewet.OutputsOff();
    m_Spinner.OutputsOff();
    m_TowPlowSpinner.OutputsOff();
    // The speedometer has no outputs to switch; its counts are reset instead.
    m_Speedo.ResetCounts();
    m_Direct.OutputsOff();
    m_TowPlowDirect.OutputsOff();
    m_DustControl.OutputsOff();
    m_Herbicide.OutputsOff();
    // Whatever output a controller's own switch-off leaves out.
    m_Outputs.AllOff();
}
