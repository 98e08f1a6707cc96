#include "behaviours/LargeWing.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/InputBinding.h"

#include <climits>
#include <cmath>

namespace {

// Raw units below the calibrated range that still count as a reading.
constexpr double LowTolerance = 2.0;

// Position of the 22 ft wing over the sensor travel x in inches.
double Tenco22ftCurve(double x)
{
    if (x >= 22.0)
        return 90.324 + 2.2666 * x;
    return 26.22 + 13.378 * x - 1.176 * x * x + 0.0748 * x * x * x - 0.0024 * x * x * x * x +
           0.00003 * x * x * x * x * x;
}

} // namespace

LargeWing::LargeWing(const std::string& unit, double rawLow, double rawHigh)
    : m_DefaultCalibration{"Wing Sensor", unit, rawLow, rawHigh, rawLow, rawHigh, 1},
      m_Error(CoreData::WriteCachedDatum<bool>::Declare("LargeWing_Error", false)),
      m_Position(CoreData::WriteCachedDatum<int>::Declare("LargeWing_Current", 0)),
      m_Calibration(CoreData::Factory::latest()->Get<CoreData::LinearAnalogSensorInfoList>("Config_LargeWing"))
{
    CoreData::Factory::latest()->Declare<bool>("LargeWing_InUse", true)->Write(true);
    CoreData::Factory::latest()->Declare<std::string>("Config_LargeWingInputUnits", unit)->Write(unit);
}

void LargeWing::SetInput(const std::string& name, bool local)
{
    auto input = AcquireInput<double>(name, local);
    input->changed = [this](CoreData::Datum<double>&, const double&) { Evaluate(); };
    m_Input = std::move(input);
    Evaluate();
}

void LargeWing::SetType(const std::string& type)
{
    if (type == "Tenco 22ft") {
        m_Curve = Tenco22ftCurve;
        m_DefaultCalibration.Units = "in";
        m_DefaultCalibration.OutputMin = 0.0;
        m_DefaultCalibration.OutputMax = 48.0;
        CoreData::Factory::latest()->Get<int>("LargeWing_Max")->Write(200);
        CoreData::Factory::latest()->Get<int>("LargeWing_Min")->Write(26);
    }
    Configure();
    FollowCalibration();
}

void LargeWing::FollowCalibration()
{
    m_Calibration->changed = [this](CoreData::Datum<CoreData::LinearAnalogSensorInfoList>&,
                                    const CoreData::LinearAnalogSensorInfoList&) { Configure(); };
}

void LargeWing::Configure()
{
    CoreData::LinearAnalogSensorInfoList list = m_Calibration->Read();
    if (!list.HasIndex(1)) {
        StoreDefaultCalibration();
        list = m_Calibration->Read();
    }
    m_Line = LinearCalibration::Of(list.At(1));
    Evaluate();
}

void LargeWing::StoreDefaultCalibration()
{
    CoreData::LinearAnalogSensorInfoList list = m_Calibration->Read();
    if (!list.HasIndex(1))
        list.push_back(m_DefaultCalibration);
    // The own write must not configure again; a later report of it (the store's echo) may.
    m_Calibration->changed = nullptr;
    try {
        m_Calibration->Write(list);
    } catch (...) {
        FollowCalibration();
        throw;
    }
    FollowCalibration();
}

void LargeWing::Evaluate()
{
    if (!m_Input)
        return;
    const double raw = m_Input->Read();
    // Written so that a raw value that is not a number is an error too.
    const bool reading = raw >= m_Line.inputLow - LowTolerance;
    if (!reading || !(m_Line.inputSpan > 0.0) || !(m_Line.outputSpan > 0.0)) {
        m_Error->Write(true);
        return;
    }
    if (!m_Curve) {
        m_Error->Write(false);
        return;
    }
    const double travel = m_Line.Scale(raw);
    const double position = std::trunc(m_Curve(travel));
    // A raw value far above the range gives a position no int holds.
    if (!(position >= INT_MIN && position <= INT_MAX)) {
        m_Error->Write(true);
        return;
    }
    m_Error->Write(false);
    m_Position->Write(static_cast<int>(position));
}

void LargeWing::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitLargeWing(*this);
}
