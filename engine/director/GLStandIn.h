#pragma once
// Stand-in for the graphics-context operations the engine runs when the GL
// context is created or re-created. Nothing is drawn headless; each call is
// recorded by name in a call log so callers can check what ran and in which
// order. The state-cache and shader calls also act: invalidateStateCache
// invalidates CCGLStateCache, reloadDefaultShaders reloads the programs of
// CCShaderCache (and runs its reload hooks). The parts of the stand-in:
// CCGLProgram, CCShaderCache, CCGLStateCache and CCDrawLog.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class GLStandIn {
public:
    static void initDrawingPrimitives();   // "initDrawingPrimitives"
    static void invalidateStateCache();    // "invalidateStateCache"
    static void reloadDefaultShaders();    // "reloadDefaultShaders"
    // "reloadAllTextures", then the texture reload hook (if installed).
    static void reloadAllTextures();
    // The texture cache installs its reload here; an empty function removes it.
    static void setTextureReloadHook(std::function<void()> hook);

    // Appends a name to the call log (the director records its own GL steps).
    static void record(const std::string& call);
    static std::vector<std::string> callLog();
    static void clearCallLog();
};

}  // namespace engine
