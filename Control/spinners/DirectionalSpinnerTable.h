#pragma once

// The directional spinner's constant data: for each of the five mounting heights
// (index 0 to 4: 12, 18, 24, 30 and 36 in) and each pair of spread widths, left and
// right 0 to 9, the actuator position in volts that aims the spread and the target
// speed of the spinner in RPM.
//
//   if (DirectionalSpinnerTable::HasHeight(h))
//       volts = DirectionalSpinnerTable::Position(h, left, right);
//
// Lookups outside the ranges are the caller's fault; check HasHeight and the widths first.
class DirectionalSpinnerTable {
public:
    static constexpr int Heights = 5;
    static constexpr int Widths = 10;

    static bool HasHeight(int height) { return height >= 0 && height < Heights; }
    static bool HasWidth(int width) { return width >= 0 && width < Widths; }

    static double Position(int height, int left, int right);
    static int Target(int height, int left, int right);

    // The volts of position step k, -6 to +6 (0 is the centre, 2.5 V).
    static double StepVolts(int step);
};
