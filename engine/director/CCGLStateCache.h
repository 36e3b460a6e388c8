#pragma once
// The GL state cache of the stand-in: the program in use, the blend
// function, the bound 2D texture, the enabled vertex attributes and the
// server state (capabilities). A call that would set the state it already
// has changes nothing and is not counted (as the real cache skips the GL
// call); invalidate() forgets everything, so the next call of each kind
// counts again. Draw-log entries take the current state from here.
//
// Main thread only.
#include "engine/base/ccTypes.h"

namespace engine {

class CCGLProgram;

enum {
    kCCVertexAttribFlag_None = 0,
    kCCVertexAttribFlag_Position = 1 << 0,
    kCCVertexAttribFlag_Color = 1 << 1,
    kCCVertexAttribFlag_TexCoords = 1 << 2,
    kCCVertexAttribFlag_PosColorTex = (1 << 0) | (1 << 1) | (1 << 2),
};
enum { CC_GL_BLEND = 1 << 3 };  // server-state flag: blending on

class CCGLStateCache {
public:
    static void invalidate();
    // Not retained: programs live in the shader cache or with their node.
    static void useProgram(CCGLProgram* program);
    static void blendFunc(unsigned int src, unsigned int dst);
    static void bindTexture2D(unsigned int texture);
    static void enableVertexAttribs(unsigned int flags);
    static void enableServerState(unsigned int flags);
    // Forgets a program that is being destroyed.
    static void deleteProgram(CCGLProgram* program);

    static CCGLProgram* currentProgram();
    static ccBlendFunc currentBlendFunc();
    static unsigned int currentTexture();
    static unsigned int currentVertexAttribs();
    static unsigned int currentServerState();
    // State changes that reached the "GL" (redundant calls excluded), and
    // invalidations, since the last resetCounters().
    static unsigned int stateChanges();
    static unsigned int invalidations();
    static void resetCounters();
};

// The usual free-function names of the cache.
inline void ccGLInvalidateStateCache() { CCGLStateCache::invalidate(); }
inline void ccGLUseProgram(CCGLProgram* program) { CCGLStateCache::useProgram(program); }
inline void ccGLBlendFunc(unsigned int src, unsigned int dst) { CCGLStateCache::blendFunc(src, dst); }
inline void ccGLBindTexture2D(unsigned int texture) { CCGLStateCache::bindTexture2D(texture); }
inline void ccGLEnableVertexAttribs(unsigned int flags) { CCGLStateCache::enableVertexAttribs(flags); }
inline void ccGLEnable(unsigned int serverState) { CCGLStateCache::enableServerState(serverState); }

}  // namespace engine
