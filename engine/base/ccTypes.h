#pragma once
// Colour, blend and vertex value types.
#include <cstdint>

#include "engine/base/CCGeometry.h"

namespace engine {

struct ccColor3B { uint8_t r = 0, g = 0, b = 0; };
struct ccColor4B { uint8_t r = 0, g = 0, b = 0, a = 0; };
struct ccColor4F { float r = 0, g = 0, b = 0, a = 0; };

inline ccColor3B ccc3(uint8_t r, uint8_t g, uint8_t b) { ccColor3B c; c.r = r; c.g = g; c.b = b; return c; }
inline ccColor4B ccc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ccColor4B c; c.r = r; c.g = g; c.b = b; c.a = a; return c;
}
inline ccColor4F ccc4f(float r, float g, float b, float a) {
    ccColor4F c; c.r = r; c.g = g; c.b = b; c.a = a; return c;
}
extern const ccColor3B ccWHITE;
extern const ccColor3B ccBLACK;

// Graphics-library blend factors (OpenGL ES values).
enum : unsigned int {
    VORN_GL_ZERO = 0, VORN_GL_ONE = 1, VORN_GL_SRC_ALPHA = 0x0302, VORN_GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    VORN_GL_DST_ALPHA = 0x0304, VORN_GL_ONE_MINUS_DST_ALPHA = 0x0305,
};
struct ccBlendFunc { unsigned int src = VORN_GL_ONE; unsigned int dst = VORN_GL_ONE_MINUS_SRC_ALPHA; };

struct ccVertex3F { float x = 0, y = 0, z = 0; };
struct ccTex2F { float u = 0, v = 0; };
// One vertex of a textured quad: position, colour, texture coordinates.
struct ccV3F_C4B_T2F { ccVertex3F vertices; ccColor4B colors; ccTex2F texCoords; };
struct ccV3F_C4B_T2F_Quad { ccV3F_C4B_T2F tl, bl, tr, br; };
static_assert(sizeof(ccV3F_C4B_T2F) == 24, "quad vertices are 24 bytes apart");
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");

}  // namespace engine
