/*
 * Remembers the last value of each kind of GL state and counts the calls that really change one.
 * Each value is paired with a known flag, and the setters all pass through set(), which compares,
 * stores and counts. Readers return the stored value whether or not it is known.
 */
#include "engine/director/CCGLStateCache.h"

namespace engine {

namespace {
struct State {
    CCGLProgram* program = nullptr;
    bool programKnown = false;
    ccBlendFunc blend;
    bool blendKnown = false;
    unsigned int texture = 0;
    bool textureKnown = false;
    unsigned int attribs = 0;
    bool attribsKnown = false;
    unsigned int server = 0;
    bool serverKnown = false;
    unsigned int changes = 0;
    unsigned int invalidations = 0;
};
State& state() {
    static State s;
    return s;
}

// Sets a cached value; counts a change unless it is known and equal.
template <class T>
void set(T& slot, bool& known, const T& value) {
    // An equal value is skipped only when known, so the first bindTexture2D(0) counts although the
    // slot already holds 0, and a second one does not.
    if (known && slot == value) return;
    slot = value;
    known = true;
    ++state().changes;
}
}  // namespace

void CCGLStateCache::invalidate() {
    State& s = state();
    // Clearing the flags is what makes the next call of each kind count; the change counter itself
    // is kept.
    s.programKnown = s.blendKnown = s.textureKnown = s.attribsKnown = s.serverKnown = false;
    s.program = nullptr;
    s.blend = ccBlendFunc();
    s.texture = s.attribs = s.server = 0;
    ++s.invalidations;
}

void CCGLStateCache::useProgram(CCGLProgram* program) { set(state().program, state().programKnown, program); }

void CCGLStateCache::blendFunc(unsigned int src, unsigned int dst) {
    set(state().blend, state().blendKnown, ccBlendFuncMake(src, dst));
}

void CCGLStateCache::bindTexture2D(unsigned int texture) { set(state().texture, state().textureKnown, texture); }

void CCGLStateCache::enableVertexAttribs(unsigned int flags) { set(state().attribs, state().attribsKnown, flags); }

void CCGLStateCache::enableServerState(unsigned int flags) { set(state().server, state().serverKnown, flags); }

void CCGLStateCache::deleteProgram(CCGLProgram* program) {
    if (state().program == program) {
        state().program = nullptr;
        // A later program could be allocated at the same address; without this reset, or the null
        // above, it would pass for the one already in use.
        state().programKnown = false;
    }
}

CCGLProgram* CCGLStateCache::currentProgram() { return state().program; }
ccBlendFunc CCGLStateCache::currentBlendFunc() { return state().blend; }
unsigned int CCGLStateCache::currentTexture() { return state().texture; }
unsigned int CCGLStateCache::currentVertexAttribs() { return state().attribs; }
unsigned int CCGLStateCache::currentServerState() { return state().server; }
unsigned int CCGLStateCache::stateChanges() { return state().changes; }
unsigned int CCGLStateCache::invalidations() { return state().invalidations; }

void CCGLStateCache::resetCounters() {
    state().changes = 0;
    state().invalidations = 0;
}

}  // namespace engine
