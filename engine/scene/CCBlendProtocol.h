#pragma once
// The blend-function role of the node kinds that draw with blending
// (colour layers, draw nodes, motion streaks, sprites, particles, armature
// parts). The values are OpenGL ES blend factors (ccTypes.h).
#include "engine/base/ccTypes.h"

namespace engine {

class CCBlendProtocol {
public:
    virtual ~CCBlendProtocol() = default;
    virtual void setBlendFunc(const ccBlendFunc& blendFunc) { m_blendFunc = blendFunc; }
    virtual ccBlendFunc getBlendFunc() const { return m_blendFunc; }

protected:
    explicit CCBlendProtocol(const ccBlendFunc& initial = ccBlendFunc()) : m_blendFunc(initial) {}
    ccBlendFunc m_blendFunc;
};

}  // namespace engine
