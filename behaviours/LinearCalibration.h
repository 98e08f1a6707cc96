#pragma once

#include "CoreData/LinearAnalogSensorInfo.h"

// The straight line of one calibration entry: input low..input high onto output
// low..output high. All zero until an entry has been taken, which no usable
// calibration is.
struct LinearCalibration {
    double outputSpan = 0.0;
    double inputSpan = 0.0;
    double outputLow = 0.0;
    double inputHigh = 0.0;
    double inputLow = 0.0;

    static LinearCalibration Of(const CoreData::LinearAnalogSensorInfo& entry)
    {
        LinearCalibration line;
        line.inputLow = entry.InputMin;
        line.inputHigh = entry.InputMax;
        line.outputLow = entry.OutputMin;
        line.inputSpan = entry.InputMax - entry.InputMin;
        line.outputSpan = entry.OutputMax - entry.OutputMin;
        return line;
    }

    double Scale(double raw) const { return outputLow + (raw - inputLow) / inputSpan * outputSpan; }
};
