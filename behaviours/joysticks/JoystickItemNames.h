#pragma once

#include <string>

// The item names of joysticks, their functions and floats: each builder appends its
// suffix to a base item name.

inline std::string ForwardDatumName(const std::string& name) { return name + "_FW"; }
inline std::string BackwardDatumName(const std::string& name) { return name + "_BK"; }
inline std::string LeftDatumName(const std::string& name) { return name + "_LF"; }
inline std::string RightDatumName(const std::string& name) { return name + "_RT"; }
inline std::string LeftTwistDatumName(const std::string& name) { return name + "_LTW"; }
inline std::string RightTwistDatumName(const std::string& name) { return name + "_RTW"; }
inline std::string WinkingDatumName(const std::string& name) { return name + "Winking"; }
inline std::string ActivePercentDatumName(const std::string& name) { return name + "_ActivePercent"; }
inline std::string FloatActiveDatumName(const std::string& name) { return name + "_FLT_AS"; }
inline std::string FloatSingleDatumName(const std::string& name) { return name + "_FLT_SA"; }
inline std::string FloatDualDatumName(const std::string& name) { return name + "_FLT_DA"; }
inline std::string FloatPowerDatumName(const std::string& name) { return name + "_FLT_PF"; }
inline std::string FloatAdjustablePowerDatumName(const std::string& name) { return name + "_FLT_APF"; }

// name + "_" + number.
inline std::string IndexedDatumName(const std::string& name, unsigned number)
{
    return name + "_" + std::to_string(number);
}

// "TZLR<module>_JS<joystick>Winking": the normaliser's wink of a joystick.
inline std::string JoystickWinkingDatumName(unsigned module, unsigned joystick)
{
    return "TZLR" + std::to_string(module) + "_JS" + std::to_string(joystick) + "Winking";
}

// "<kind><module>JS<joystick>NormErr", the kind "Varkstell" for the Varkstell module's
// part number, else "TZLR": true while the joystick's normalisation failed.
inline std::string JoystickNormErrDatumName(unsigned part, unsigned module, unsigned joystick)
{
    constexpr unsigned VarkstellPartNumber = 3319085;
    return (part == VarkstellPartNumber ? "Varkstell" : "TZLR") + std::to_string(module) + "JS" +
           std::to_string(joystick) + "NormErr";
}
