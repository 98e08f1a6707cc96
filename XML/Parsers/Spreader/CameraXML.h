#pragma once

#include "behaviours/Camera.h"
#include "XML/Parsers/Spreader/NumberInputXML.h"

namespace XML {

// "Camera": the signal becomes the trigger of the remote camera of the number (1 to 3).
class CameraXML : public NumberInputXML {
public:
    CameraXML() : NumberInputXML("Camera") {}

    void VisitCamera(Camera& camera) override
    {
        if (camera.HasNumber(GetNumber()))
            camera.SetInput(ItemName(), Local());
    }
};

} // namespace XML
