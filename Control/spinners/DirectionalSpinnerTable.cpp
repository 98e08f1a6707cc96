#include "Control/spinners/DirectionalSpinnerTable.h"

#include <array>

// Where the tables come from. The 12 in position steps and the 12 in targets are
// the measured data. Of the other heights only the targets at the corners (0, 9),
// (9, 0) and (9, 9), the largest target of each height and two position cells were
// measured; the rest are filled by rule and are to be confirmed on a truck:
//
// - Positions: every height uses the 12 in step grid. The two measured cells that
//   differ from it (24 in at left 1, right 8: 1.038 V; 36 in at left 1, right 9:
//   4.316 V) are kept as measured.
// - Targets: the 12 in grid scaled cell by cell by a factor that runs bilinearly
//   over the grid between the corner ratios (target at this height / target at
//   12 in; at (0, 0), which is 0 everywhere, the mean of the ratios at (0, 9) and
//   (9, 0)), rounded to the nearest 50 RPM and capped at the height's largest
//   target; the three measured corners are exact.
namespace {

using Grid = std::array<std::array<int, DirectionalSpinnerTable::Widths>, DirectionalSpinnerTable::Widths>;

constexpr std::array<double, 13> Volts = {0.654, 0.962, 1.269, 1.577, 1.885, 2.192, 2.5,
                                          2.808, 3.115, 3.423, 3.731, 4.038, 4.346};

// Position step k by [left][right]: below the centre when left is the wider side.
constexpr Grid Steps = {{
    {0, 4, 5, 5, 6, 6, 6, 6, 6, 6},
    {-4, 0, 2, 3, 4, 4, 5, 5, 5, 6},
    {-5, -2, 0, 2, 3, 3, 4, 4, 4, 5},
    {-5, -3, -2, 0, 1, 2, 3, 3, 3, 4},
    {-6, -4, -3, -1, 0, 1, 1, 2, 3, 3},
    {-6, -4, -3, -2, -1, 0, 1, 1, 2, 3},
    {-6, -5, -4, -3, -1, -1, 0, 1, 1, 2},
    {-6, -5, -4, -3, -2, -1, -1, 0, 1, 1},
    {-6, -5, -4, -3, -3, -2, -1, -1, 0, 1},
    {-6, -6, -5, -4, -3, -3, -2, -1, -1, 0},
}};

struct PositionCell {
    int height;
    int left;
    int right;
    double volts;
};

constexpr std::array<PositionCell, 2> MeasuredPositions = {{{2, 1, 8, 1.038}, {4, 1, 9, 4.316}}};

// Target RPM by height, then [left][right].
constexpr std::array<Grid, DirectionalSpinnerTable::Heights> Targets = {{
    // 12 in
    {{
        {  0,  50, 100, 150, 250, 300, 350, 400, 450, 550},
        { 50, 100, 150, 200, 250, 350, 350, 450, 500, 700},
        {100, 150, 200, 250, 300, 350, 400, 450, 550, 750},
        {150, 200, 250, 300, 350, 400, 450, 500, 550, 750},
        {250, 250, 300, 350, 400, 450, 500, 550, 600, 750},
        {300, 350, 350, 400, 450, 500, 550, 600, 650, 800},
        {350, 350, 400, 450, 500, 550, 600, 650, 700, 800},
        {400, 450, 450, 500, 550, 600, 650, 700, 750, 800},
        {450, 500, 550, 550, 600, 650, 700, 750, 800, 850},
        {550, 700, 750, 750, 750, 800, 800, 800, 850, 800},
    }},
    // 18 in: filled by the rule above
    {{
        {  0,  50, 100, 150, 200, 250, 300, 350, 350, 450},
        { 50, 100, 150, 200, 200, 300, 300, 400, 400, 600},
        {100, 150, 200, 250, 250, 300, 350, 400, 500, 650},
        {150, 200, 250, 300, 300, 350, 400, 450, 500, 650},
        {250, 250, 300, 350, 350, 400, 450, 500, 550, 650},
        {300, 350, 350, 400, 400, 450, 500, 550, 600, 750},
        {350, 350, 400, 450, 500, 500, 550, 600, 650, 750},
        {400, 450, 450, 500, 550, 600, 650, 650, 700, 750},
        {450, 500, 550, 550, 600, 650, 700, 750, 800, 850},
        {550, 700, 750, 750, 750, 800, 800, 800, 850, 800},
    }},
    // 24 in: filled by the rule above
    {{
        {  0,  50,  50, 100, 200, 200, 250, 300, 350, 400},
        { 50,  50, 100, 150, 200, 250, 250, 350, 350, 500},
        { 50, 100, 150, 200, 200, 250, 300, 350, 400, 550},
        {100, 150, 200, 200, 250, 300, 350, 350, 400, 550},
        {200, 200, 200, 250, 300, 350, 400, 400, 450, 550},
        {200, 250, 250, 300, 350, 400, 400, 450, 500, 600},
        {250, 250, 300, 350, 400, 400, 450, 500, 550, 650},
        {300, 350, 350, 350, 400, 450, 500, 550, 600, 650},
        {350, 350, 400, 400, 450, 500, 550, 600, 650, 650},
        {400, 500, 550, 550, 550, 600, 650, 650, 650, 650},
    }},
    // 30 in: filled by the rule above
    {{
        {  0,  50,  50, 100, 150, 200, 200, 250, 300, 350},
        { 50,  50, 100, 150, 150, 250, 250, 300, 300, 450},
        { 50, 100, 150, 150, 200, 250, 250, 300, 350, 500},
        {100, 150, 150, 200, 250, 250, 300, 350, 350, 500},
        {150, 150, 200, 250, 250, 300, 350, 350, 400, 500},
        {200, 250, 250, 250, 300, 350, 350, 400, 450, 550},
        {200, 250, 250, 300, 350, 350, 400, 450, 500, 550},
        {250, 300, 300, 350, 350, 400, 450, 500, 550, 600},
        {300, 300, 350, 350, 400, 450, 500, 550, 600, 600},
        {350, 450, 500, 500, 500, 550, 550, 600, 600, 600},
    }},
    // 36 in: filled by the rule above
    {{
        {  0,  50,  50, 100, 150, 150, 200, 200, 250, 300},
        { 50,  50, 100, 100, 150, 200, 200, 250, 300, 400},
        { 50, 100, 100, 150, 150, 200, 250, 250, 300, 450},
        {100, 100, 150, 150, 200, 250, 250, 300, 300, 450},
        {150, 150, 150, 200, 250, 250, 300, 350, 350, 450},
        {150, 200, 200, 250, 250, 300, 350, 350, 400, 500},
        {200, 200, 250, 250, 300, 350, 350, 400, 450, 500},
        {200, 250, 250, 300, 350, 350, 400, 450, 500, 500},
        {250, 300, 300, 300, 350, 400, 450, 500, 550, 550},
        {300, 400, 450, 450, 450, 500, 500, 500, 550, 550},
    }},
}};

} // namespace

double DirectionalSpinnerTable::StepVolts(int step)
{
    return Volts[static_cast<std::size_t>(step + 6)];
}

double DirectionalSpinnerTable::Position(int height, int left, int right)
{
    for (const PositionCell& cell : MeasuredPositions)
        if (cell.height == height && cell.left == left && cell.right == right)
            return cell.volts;
    return StepVolts(Steps[static_cast<std::size_t>(left)][static_cast<std::size_t>(right)]);
}

int DirectionalSpinnerTable::Target(int height, int left, int right)
{
    return Targets[static_cast<std::size_t>(height)][static_cast<std::size_t>(left)][static_cast<std::size_t>(right)];
}
