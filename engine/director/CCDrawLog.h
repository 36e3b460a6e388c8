#pragma once
// The draw log of the GL stand-in: every draw call of the current frame,
// with the state it was drawn with, for tests and tools to read. Nothing is
// rasterised. The director starts a new log at the start of each frame's
// visits (beginFrame), so after stepFrame the log holds that frame's draws.
//
// Clips: a clipping node pushes a clip record (its stencil's world box,
// alpha threshold, inverted flag) around its visit; draws made while its
// stencil is drawn are marked as stencil draws, and every draw lists the
// ids of the clips it was drawn inside (outermost first).
//
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCNode;

struct CCDrawCall {
    const CCNode* node = nullptr;  // who drew (identity only: may be gone later)
    std::string program;           // shader-cache key of the program in use, "" for none or uncached
    unsigned int texture = 0;      // bound 2D texture, 0 for none
    ccBlendFunc blend;
    std::map<std::string, std::vector<float>> uniforms;  // the program's set uniforms
    unsigned int mode = 0;         // primitive (VORN_GL_TRIANGLE_STRIP, ...)
    unsigned int vertexCount = 0;  // vertices the call draws
    std::vector<ccV3F_C4B_T2F> vertices;  // a copy, world space
    std::vector<unsigned int> clips;      // enclosing clip ids, outermost first
    bool stencil = false;                 // drawn into a clip's stencil
    // Points and lines only: a dot's radius, a segment's half thickness, a
    // border's width (world units); 0 draws them one pixel wide.
    float lineWidth = 0;
};

struct CCClipRecord {
    unsigned int id = 0;  // 1, 2, ... within the frame
    const CCNode* node = nullptr;
    CCRect stencilBox;    // the stencil's world bounding box (with descendants)
    float alphaThreshold = 1;
    bool inverted = false;
    bool hasStencil = false;
};

class CCDrawLog {
public:
    static void beginFrame();
    static const std::vector<CCDrawCall>& entries();
    static const std::vector<CCClipRecord>& clips();
    // Draw calls of this frame (the engine's draw counter).
    static unsigned int numberOfDraws();
    static void incrementDraws(unsigned int n);

    // Applies program (by key), texture and blend through the state cache,
    // then draws.
    static void drawPrimitives(const CCNode* node, const char* programKey, unsigned int texture,
                               const ccBlendFunc& blend, unsigned int mode,
                               const std::vector<ccV3F_C4B_T2F>& vertices, float lineWidth = 0);
    // Draws with the state already in the cache (custom drawing code).
    static void drawArrays(const CCNode* node, unsigned int mode, const ccV3F_C4B_T2F* vertices,
                           unsigned int count);
    // `count` quads as one call of 6 × count vertices (two triangles each);
    // the log keeps their 4 corners each.
    static void drawQuads(const CCNode* node, const ccV3F_C4B_T2F_Quad* quads, unsigned int count);

    // ---- clips (clipping nodes)
    static unsigned int pushClip(const CCClipRecord& clip);
    static void beginStencil();
    static void endStencil();
    static void popClip();
    static size_t clipDepth();
};

}  // namespace engine
