/*
 * Keeps one process-wide log that the draw calls all reach through record(). An entry's program,
 * blend and texture come from the state cache, not from arguments, so that state must be applied
 * before record() runs. Clip and stencil calls draw nothing themselves: they change shared state
 * that later draws copy into their entries.
 */
#include "engine/director/CCDrawLog.h"

#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"

namespace engine {

namespace {
struct Log {
    std::vector<CCDrawCall> entries;
    std::vector<CCClipRecord> clips;
    std::vector<unsigned int> clipStack;
    unsigned int stencilDepth = 0;
    // Counted apart from entries because incrementDraws() can add draws that leave no entry.
    unsigned int draws = 0;
};
Log& current() {
    static Log log;
    return log;
}

void record(const CCNode* node, unsigned int mode, unsigned int vertexCount, std::vector<ccV3F_C4B_T2F> vertices,
            float lineWidth = 0) {
    Log& log = current();
    CCDrawCall call;
    call.node = node;
    CCGLProgram* program = CCGLStateCache::currentProgram();
    if (program) {
        call.program = CCShaderCache::sharedShaderCache()->keyForProgram(program);
        // A copy, so setting a uniform after this draw does not alter the entry.
        call.uniforms = program->uniformSnapshot();
    }
    call.texture = CCGLStateCache::currentTexture();
    call.blend = CCGLStateCache::currentBlendFunc();
    call.mode = mode;
    call.vertexCount = vertexCount;
    call.vertices = std::move(vertices);
    call.clips = log.clipStack;
    call.stencil = log.stencilDepth > 0;
    call.lineWidth = lineWidth;
    log.entries.push_back(std::move(call));
    ++log.draws;
}
}  // namespace

void CCDrawLog::beginFrame() {
    Log& log = current();
    log.entries.clear();
    log.clips.clear();
    log.clipStack.clear();
    log.stencilDepth = 0;
    log.draws = 0;
}

// This refers to the live vector: later draws may reallocate it and beginFrame() empties it.
const std::vector<CCDrawCall>& CCDrawLog::entries() { return current().entries; }
const std::vector<CCClipRecord>& CCDrawLog::clips() { return current().clips; }
unsigned int CCDrawLog::numberOfDraws() { return current().draws; }
void CCDrawLog::incrementDraws(unsigned int n) { current().draws += n; }

void CCDrawLog::drawPrimitives(const CCNode* node, const char* programKey, unsigned int texture,
                               const ccBlendFunc& blend, unsigned int mode,
                               const std::vector<ccV3F_C4B_T2F>& vertices, float lineWidth) {
    if (CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(programKey)) {
        program->use();
        program->setUniformsForBuiltins();
    }
    ccGLBindTexture2D(texture);
    ccGLBlendFunc(blend.src, blend.dst);
    record(node, mode, static_cast<unsigned int>(vertices.size()), vertices, lineWidth);
}

void CCDrawLog::drawArrays(const CCNode* node, unsigned int mode, const ccV3F_C4B_T2F* vertices, unsigned int count) {
    record(node, mode, count, vertices ? std::vector<ccV3F_C4B_T2F>(vertices, vertices + count)
                                       : std::vector<ccV3F_C4B_T2F>());
}

void CCDrawLog::drawQuads(const CCNode* node, const ccV3F_C4B_T2F_Quad* quads, unsigned int count) {
    std::vector<ccV3F_C4B_T2F> corners;
    if (quads)
        for (unsigned int i = 0; i < count; ++i)
            for (const ccV3F_C4B_T2F* v : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br})
                corners.push_back(*v);
    // 10 quads log a vertexCount of 60 with 40 stored vertices; null quads log the count with no
    // vertices.
    record(node, VORN_GL_TRIANGLES, count * 6, std::move(corners));
}

unsigned int CCDrawLog::pushClip(const CCClipRecord& clip) {
    Log& log = current();
    CCClipRecord r = clip;
    // Ids number the frame's records, not the nesting: push, push, pop, push hands out 1, 2, 3 and
    // leaves 1, 3 on the stack. Record n sits at clips[n - 1], and an id set by the caller is
    // overwritten.
    r.id = static_cast<unsigned int>(log.clips.size()) + 1;
    log.clips.push_back(r);
    log.clipStack.push_back(r.id);
    return r.id;
}

void CCDrawLog::beginStencil() { ++current().stencilDepth; }

void CCDrawLog::endStencil() {
    // The depth is unsigned, so an unmatched call must not decrement it: it would wrap and mark
    // later draws as stencil draws.
    if (current().stencilDepth > 0) --current().stencilDepth;
}

void CCDrawLog::popClip() {
    if (!current().clipStack.empty()) current().clipStack.pop_back();
}

size_t CCDrawLog::clipDepth() { return current().clipStack.size(); }

}  // namespace engine
