#pragma once
// A layer with a colour and an opacity (see CCRGBAProtocol).
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

class CCLayerRGBA : public CCLayer, public CCRGBAProtocol {
public:
    static CCLayerRGBA* create();

protected:
    CCNode* rgbaNode() override { return this; }
};

}  // namespace engine
