#pragma once
// A node's camera: an eye point, a centre and an up vector. Nothing is
// projected headless; the values are kept so that camera actions and the
// code that reads them see real state. A fresh camera looks from
// (0, 0, zEye()) at the origin with up (0, 1, 0); isDirty() tells whether it
// was changed since the last restore().
#include "engine/base/CCObject.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCCamera : public CCObject {
public:
    CCCamera() { restore(); }

    // The distance of the default eye from the node plane.
    static float getZEye();
    void restore();
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    void setEyeXYZ(float x, float y, float z);
    void getEyeXYZ(float* x, float* y, float* z) const;
    ccVertex3F getEye() const { return m_eye; }
    void setCenterXYZ(float x, float y, float z);
    void getCenterXYZ(float* x, float* y, float* z) const;
    ccVertex3F getCenter() const { return m_center; }
    void setUpXYZ(float x, float y, float z);
    void getUpXYZ(float* x, float* y, float* z) const;
    ccVertex3F getUp() const { return m_up; }

private:
    ccVertex3F m_eye, m_center, m_up;
    bool m_dirty = false;
};

}  // namespace engine
