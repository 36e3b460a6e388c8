/*
 * Defines plain value types for colours, blend factors and textured-quad vertices, with small
 * inline builders that fill them field by field. Colour and vertex members start at zero, while a
 * blend function starts as source-over for premultiplied alpha. The vertex structs nest into one
 * vertex type and then into a four-corner quad, whose byte sizes are pinned by compile-time
 * checks.
 */
#pragma once
// Colour, blend and vertex value types.
#include <cstdint>

#include "engine/base/CCGeometry.h"

namespace engine {

struct ccColor3B { uint8_t r = 0, g = 0, b = 0; };
// Alpha starts at 0 like the other channels, so a default-made colour is fully transparent, not
// opaque black.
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
    VORN_GL_SRC_COLOR = 0x0300, VORN_GL_ONE_MINUS_SRC_COLOR = 0x0301, VORN_GL_DST_COLOR = 0x0306,
    VORN_GL_ONE_MINUS_DST_COLOR = 0x0307, VORN_GL_SRC_ALPHA_SATURATE = 0x0308,
};
// More OpenGL ES values the stand-in and the scripts use.
enum : unsigned int {
    VORN_GL_POINTS = 0x0000, VORN_GL_LINES = 0x0001, VORN_GL_LINE_LOOP = 0x0002, VORN_GL_LINE_STRIP = 0x0003,
    VORN_GL_TRIANGLES = 0x0004, VORN_GL_TRIANGLE_STRIP = 0x0005, VORN_GL_TRIANGLE_FAN = 0x0006,
    VORN_GL_TEXTURE_2D = 0x0DE1, VORN_GL_TEXTURE = 0x1702, VORN_GL_NEAREST = 0x2600, VORN_GL_LINEAR = 0x2601,
    VORN_GL_REPEAT = 0x2901, VORN_GL_CLAMP_TO_EDGE = 0x812F,
};
// The defaults equal kCCBlendFuncPremultiplied(); pixels with straight alpha need
// kCCBlendFuncAlpha() set explicitly.
struct ccBlendFunc { unsigned int src = VORN_GL_ONE; unsigned int dst = VORN_GL_ONE_MINUS_SRC_ALPHA; };
inline ccBlendFunc ccBlendFuncMake(unsigned int src, unsigned int dst) {
    ccBlendFunc f; f.src = src; f.dst = dst; return f;
}
inline bool operator==(const ccBlendFunc& l, const ccBlendFunc& r) { return l.src == r.src && l.dst == r.dst; }
inline bool operator!=(const ccBlendFunc& l, const ccBlendFunc& r) { return !(l == r); }
// Source-over for premultiplied and for straight alpha.
inline ccBlendFunc kCCBlendFuncPremultiplied() { return ccBlendFuncMake(VORN_GL_ONE, VORN_GL_ONE_MINUS_SRC_ALPHA); }
inline ccBlendFunc kCCBlendFuncAlpha() { return ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE_MINUS_SRC_ALPHA); }

struct ccVertex3F { float x = 0, y = 0, z = 0; };
struct ccVertex2F { float x = 0, y = 0; };
struct ccTex2F { float u = 0, v = 0; };
// One vertex of a textured quad: position, colour, texture coordinates.
struct ccV3F_C4B_T2F { ccVertex3F vertices; ccColor4B colors; ccTex2F texCoords; };
struct ccV3F_C4B_T2F_Quad { ccV3F_C4B_T2F tl, bl, tr, br; };
// 12 bytes of position, 4 of colour and 8 of texture coordinates, without padding. Adding or
// widening a field changes the stride and stops the build here.
static_assert(sizeof(ccV3F_C4B_T2F) == 24, "quad vertices are 24 bytes apart");
// 4 x 24 = 96, so the corners follow without gaps: tl at byte 0, bl at 24, tr at 48 and br at 72.
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");

}  // namespace engine
