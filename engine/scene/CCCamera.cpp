/*
 * Keeps a camera's eye, centre and up vectors: each setter replaces one whole vector and marks the
 * camera dirty, while restore() brings back the defaults and clears the mark.
 */
#include "engine/scene/CCCamera.h"

#include <cfloat>

namespace engine {

namespace {
ccVertex3F vec(float x, float y, float z) {
    ccVertex3F v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}
void read(const ccVertex3F& v, float* x, float* y, float* z) {
    // A null pointer skips that component, so a caller may ask for just some of them.
    if (x) *x = v.x;
    if (y) *y = v.y;
    if (z) *z = v.z;
}
}  // namespace

// Tiny but not zero: an eye exactly on the centre would leave no viewing direction.
float CCCamera::getZEye() { return FLT_EPSILON; }

void CCCamera::restore() {
    m_eye = vec(0, 0, getZEye());
    m_center = vec(0, 0, 0);
    m_up = vec(0, 1, 0);
    m_dirty = false;
}

void CCCamera::setEyeXYZ(float x, float y, float z) {
    m_eye = vec(x, y, z);
    m_dirty = true;
}

void CCCamera::getEyeXYZ(float* x, float* y, float* z) const { read(m_eye, x, y, z); }

void CCCamera::setCenterXYZ(float x, float y, float z) {
    m_center = vec(x, y, z);
    m_dirty = true;
}

void CCCamera::getCenterXYZ(float* x, float* y, float* z) const { read(m_center, x, y, z); }

void CCCamera::setUpXYZ(float x, float y, float z) {
    m_up = vec(x, y, z);
    m_dirty = true;
}

void CCCamera::getUpXYZ(float* x, float* y, float* z) const { read(m_up, x, y, z); }

}  // namespace engine
