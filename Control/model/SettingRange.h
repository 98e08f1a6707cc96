#pragma once

#include <memory>
#include <string>

// The range of a set point or a calibration that the flow controllers read, known by
// the item's name:
//   set rates ("...Set_kg_km", "_L_km", "_L_Tonne", "_L_m2", "_L_ha")  0 to 1e6
//   displacements ("...Displacement_..._kg_rev", "_ml_rev")            0 to 1e6
//   closed-loop gains ("...ClosedLoopGain")                            0 or more
//   pulses per revolution, maximum RPM ("...MaxRPM", "...MaximumRPM")  1 or more
// A value below the range, or not a number, is held at 0 (nothing is metered on a
// rate, displacement, pulse count or RPM of 0; a gain of 0 corrects nothing); one
// above it at its top. Each value out of range is logged at priority error once with
// the item's name and the value held, however many controllers read the item: the
// next line comes for another value out of range, or for one after a value within it.
class SettingRange {
public:
    // The range of the name, or null when the name is not that of a set point or
    // calibration with a range. All live ranges of one name share their log.
    static std::shared_ptr<SettingRange> For(const std::string& name);

    SettingRange(std::string name, double lowest, double highest);
    SettingRange(const SettingRange&) = delete;
    SettingRange& operator=(const SettingRange&) = delete;

    // The value the controllers use; inline for one within the range.
    double Hold(double value) const
    {
        if (value >= m_Lowest && value <= m_Highest)
            return value;
        return HoldOutside(value);
    }
    int Hold(int value) const
    {
        if (value >= m_Lowest && value <= m_Highest)
            return value;
        return static_cast<int>(HoldOutside(value));
    }
    // Logs a value out of range as above; nothing for one within it.
    void Check(double value);

    const std::string& Name() const { return m_Name; }

private:
    double HoldOutside(double value) const;

    std::string m_Name;
    double m_Lowest;
    double m_Highest;
    bool m_Outside = false;
    double m_Logged = 0.0;
};
