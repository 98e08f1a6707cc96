/*
 * Camera wiring: the number names the output, a placeholder input holds it until SetInput, and
 * Accept dispatches to VisitCamera.
 */
#include "behaviours/Camera.h"

#include "behaviours/BehaviorVisitor.h"
#include "CoreData/DiscreteDatum.h"

Camera::Camera(std::uint32_t number)
    : m_Number(number), m_Forward(CoreData::WriteCachedDatum<bool>::Get("RemoteCameraInput" + std::to_string(number)))
{
    // No push: the output stays unwritten until a real input is bound.
    m_Forward.Bind(CoreData::DiscreteDatum<bool>::Create(), false);
}

void Camera::SetInput(const std::string& name, bool local)
{
    m_Forward.SetInput(name, local);
}

void Camera::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitCamera(*this);
}
