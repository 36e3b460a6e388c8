#include "engine/director/GLStandIn.h"

#include <mutex>

#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"

namespace engine {

namespace {
// One lock for the log and the hook: cheap, and callers may come from
// diagnostics on other threads.
std::mutex g_mutex;
std::vector<std::string> g_log;
std::function<void()> g_textureReloadHook;
}  // namespace

void GLStandIn::record(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.push_back(call);
}

void GLStandIn::initDrawingPrimitives() { record("initDrawingPrimitives"); }
void GLStandIn::invalidateStateCache() {
    record("invalidateStateCache");
    CCGLStateCache::invalidate();
}

void GLStandIn::reloadDefaultShaders() {
    record("reloadDefaultShaders");
    CCShaderCache::sharedShaderCache()->reloadDefaultShaders();
}

void GLStandIn::reloadAllTextures() {
    record("reloadAllTextures");
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_textureReloadHook;
    }
    if (hook) hook();  // called unlocked: the hook may record too
}

void GLStandIn::setTextureReloadHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_textureReloadHook = std::move(hook);
}

std::vector<std::string> GLStandIn::callLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log;
}

void GLStandIn::clearCallLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

}  // namespace engine
