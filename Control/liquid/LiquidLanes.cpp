/*
 * Reads the multi-lane setting and the three lane selections as shared items and turns them into
 * the lanes open now, and forwards a change of any selection to one handler.
 */
#include "Control/liquid/LiquidLanes.h"

#include "Control/model/ControllerItems.h"

LiquidLanes::LiquidLanes(const Names& names)
    : m_MultiLane(ControllerItems::Get<bool>(names.multiLane)),
      m_Left(ControllerItems::Get<bool>(names.left)),
      m_Center(ControllerItems::Get<bool>(names.center)),
      m_Right(ControllerItems::Get<bool>(names.right))
{
}

LiquidLanes::~LiquidLanes()
{
    for (const BoolItem& item : {m_Left, m_Center, m_Right})
        item->changed = nullptr;
}

LiquidLanes::Open LiquidLanes::Selected() const
{
    // Without multi-lane the left and right selections are ignored, whatever they hold.
    if (!m_MultiLane->Read())
        return {false, true, false};
    return {m_Left->Read(), m_Center->Read(), m_Right->Read()};
}

void LiquidLanes::OnChange(const std::function<void()>& handler)
{
    for (const BoolItem& item : {m_Left, m_Center, m_Right})
        item->changed = [handler](CoreData::Datum<bool>&, const bool&) { handler(); };
}
