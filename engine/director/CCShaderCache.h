#pragma once
// Shader programs by key. loadDefaultShaders() makes the engine's standard
// programs (keys below) from their sources and links them;
// reloadDefaultShaders() (run when the graphics context is recreated)
// re-initialises and re-links the same program objects from their sources,
// so holders of a program keep a valid one, and then runs the reload hooks
// in the order added, where other code rebuilds programs of its own.
// addProgram retains; a key added again replaces the old program.
//
// Main thread only. The cache lives as long as the process.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class CCGLProgram;

extern const char* const kCCShader_PositionTextureColor;            // "ShaderPositionTextureColor"
extern const char* const kCCShader_PositionTextureColorAlphaTest;   // "ShaderPositionTextureColorAlphaTest"
extern const char* const kCCShader_PositionColor;                   // "ShaderPositionColor"
extern const char* const kCCShader_PositionTexture;                 // "ShaderPositionTexture"
extern const char* const kCCShader_PositionTexture_uColor;          // "ShaderPositionTexture_uColor"
extern const char* const kCCShader_PositionTextureA8Color;          // "ShaderPositionTextureA8Color"
extern const char* const kCCShader_Position_uColor;                 // "ShaderPosition_uColor"

// The standard position-texture-colour shaders' sources.
extern const char* const ccPositionTextureColor_vert;
extern const char* const ccPositionTextureColor_frag;

class CCShaderCache {
public:
    static CCShaderCache* sharedShaderCache();
    // Drops every program (the next sharedShaderCache() loads the defaults
    // again).
    static void purgeSharedShaderCache();

    void loadDefaultShaders();
    void reloadDefaultShaders();
    // Null for an unknown key.
    CCGLProgram* programForKey(const char* key) const;
    void addProgram(CCGLProgram* program, const char* key);
    // The key under which a program is cached ("" when it is not).
    std::string keyForProgram(const CCGLProgram* program) const;
    size_t programCount() const { return m_programs.size(); }

    // Hooks run after every reload; adding an id again replaces its hook.
    void addReloadHook(const std::string& id, std::function<void()> hook);
    void removeReloadHook(const std::string& id);
    unsigned int reloadCount() const { return m_reloads; }

    CCShaderCache(const CCShaderCache&) = delete;
    CCShaderCache& operator=(const CCShaderCache&) = delete;

private:
    CCShaderCache() = default;
    ~CCShaderCache();
    // (Re)initialises a default program from its sources.
    static void build(CCGLProgram* program, const std::string& key);

    std::map<std::string, CCGLProgram*> m_programs;  // retained
    std::vector<std::pair<std::string, std::function<void()>>> m_hooks;
    unsigned int m_reloads = 0;
};

}  // namespace engine
