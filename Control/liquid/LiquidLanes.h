#pragma once

#include "CoreData/Datum.h"

#include <functional>
#include <memory>

// The lanes (left, centre, right) that the direct liquid and the boom liquids spray
// through: with multi-lane the lanes selected, without it the centre lane alone.
class LiquidLanes {
public:
    struct Open {
        bool left = false;
        bool center = false;
        bool right = false;
    };

    // The names of the multi-lane setting and of the three lane selections; null for
    // an unnamed holder.
    struct Names {
        const char* multiLane;
        const char* left;
        const char* center;
        const char* right;
    };

    explicit LiquidLanes(const Names& names);
    // Releases the handlers of the selections.
    ~LiquidLanes();
    LiquidLanes(const LiquidLanes&) = delete;
    LiquidLanes& operator=(const LiquidLanes&) = delete;

    // The lanes selected as the items read now.
    Open Selected() const;
    // Each change of a selection runs `handler`.
    void OnChange(const std::function<void()>& handler);

private:
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;

    BoolItem m_MultiLane;
    BoolItem m_Left;
    BoolItem m_Center;
    BoolItem m_Right;
};
