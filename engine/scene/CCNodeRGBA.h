#pragma once
// A plain node with a colour and an opacity (see CCRGBAProtocol).
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

class CCNodeRGBA : public CCNode, public CCRGBAProtocol {
public:
    static CCNodeRGBA* create();

protected:
    CCNode* rgbaNode() override { return this; }
};

}  // namespace engine
