#include "app/GPIO_Processor.h"

#include "CoreData/Factory.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <fstream>
#include <functional>

namespace {

constexpr int kPollMs = 100;

} // namespace

GPIO_Processor::GPIO_Processor()
    : m_DashKeyPower(CoreData::WriteCachedDatum<bool>::Get("DashKeyPower")),
      m_CpuTemperature(CoreData::Factory::latest()->Declare<double>("CPU_C", 0.0)),
      m_PollTimer(CoreData::TimerFactory::Make(kPollMs, true)),
      m_BacklightLevel(CoreData::Factory::latest()->Get<int>("BacklightLevel")),
      m_SelfTestEnabled(CoreData::Factory::latest()->Get<bool>("SelfTest_Enabled")),
      m_SelfTestLCDEn(CoreData::Factory::latest()->Declare<bool>("SelfTestLCDEn", true)),
      m_SelfTestLCDRst(CoreData::Factory::latest()->Declare<bool>("SelfTestLCDRst", false)),
      m_SelfTestBootSelect(CoreData::WriteCachedDatum<bool>::Declare("SelfTestBootSelect", false)),
      // The outputs start at the defaults of their items, both electrically high.
      m_DashKeyPin("106", false, false, true),
      m_BootSelectPin("71", false, false, false),
      m_LCDResetPin("85", true, false, true),
      m_LCDEnablePin("94", true, true, false)
{
    m_PollTimer->handler = std::bind(&GPIO_Processor::Poll, this);
    m_BacklightLevel->changed = std::bind(&GPIO_Processor::UpdateBacklight, this);
    UpdateBacklight();
    // The LCD lines keep their initial states until the self-test is next enabled.
    m_SelfTestEnabled->changed = std::bind(&GPIO_Processor::OnSelfTestEnabled, this);
}

GPIO_Processor::~GPIO_Processor() = default;

void GPIO_Processor::Poll()
{
    m_DashKeyPower->Write(m_DashKeyPin.Get());
    m_SelfTestBootSelect->Write(m_BootSelectPin.Get());

    // Millidegrees Celsius; 0 when the file is missing or holds no number.
    double milliCelsius = 0.0;
    std::ifstream thermal(kit::Settings::Path("/sys") + "/class/thermal/thermal_zone0/temp");
    if (thermal.is_open())
        thermal >> milliCelsius;
    m_CpuTemperature->Write(milliCelsius / 1000.0);
}

void GPIO_Processor::UpdateBacklight()
{
    // One below the level, at least 1 (levels 2 and below all give 1).
    const int level = m_BacklightLevel->Read();
    const int brightness = level <= 2 ? 1 : level - 1;
    std::ofstream file(kit::Settings::Path("/sys") + "/class/backlight/backlight/brightness", std::ios::trunc);
    if (!file.is_open()) {
        kit::Log::Error("Unable to update display backlight");
        return;
    }
    file << brightness;
}

void GPIO_Processor::OnSelfTestEnabled()
{
    if (!m_SelfTestEnabled->Read())
        return;
    // Once installed, the lines follow their items for good.
    m_SelfTestLCDEn->changed = std::bind(&GPIO_Processor::UpdateSelfTestLCDEn, this);
    m_SelfTestLCDRst->changed = std::bind(&GPIO_Processor::UpdateSelfTestLCDRst, this);
    UpdateSelfTestLCDEn();
    UpdateSelfTestLCDRst();
}

void GPIO_Processor::UpdateSelfTestLCDEn()
{
    m_LCDEnablePin.Set(m_SelfTestLCDEn->Read());
}

void GPIO_Processor::UpdateSelfTestLCDRst()
{
    m_LCDResetPin.Set(m_SelfTestLCDRst->Read());
}
