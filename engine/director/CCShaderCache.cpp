/*
 * Compiles the GLSL sources below into CCGLProgram objects and keeps them in a map by key. The
 * kDefaults table ties each standard key to its sources and attributes; loading and reloading both
 * walk it and leave the GL work to build(). The first sharedShaderCache() call loads the whole
 * table, so a GL context must be current by then. Programs added by other code share the map, but
 * a reload leaves those under other keys to the hooks.
 */
#include "engine/director/CCShaderCache.h"

#include "engine/base/CCLog.h"
#include "engine/director/CCGLProgram.h"

namespace engine {

const char* const kCCShader_PositionTextureColor = "ShaderPositionTextureColor";
const char* const kCCShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
const char* const kCCShader_PositionColor = "ShaderPositionColor";
const char* const kCCShader_PositionTexture = "ShaderPositionTexture";
const char* const kCCShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
const char* const kCCShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
const char* const kCCShader_Position_uColor = "ShaderPosition_uColor";

// Our own GLSL; the built-in uniforms (CC_MVPMatrix, CC_Texture0, ...) are
// declared by the program for every shader.
const char* const ccPositionTextureColor_vert =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "#ifdef GL_ES\n"
    "varying lowp vec4 v_fragmentColor;\n"
    "varying mediump vec2 v_texCoord;\n"
    "#else\n"
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "#endif\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    v_fragmentColor = a_color;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";

// Multiplies per channel: colour (0.5, 1, 1, 0.5) times texel (1, 0.5, 0, 1) gives (0.5, 0.5, 0,
// 0.5).
const char* const ccPositionTextureColor_frag =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "#endif\n"
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);\n"
    "}\n";

namespace {
const char* const kPositionColorVert =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "varying vec4 v_fragmentColor;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    v_fragmentColor = a_color;\n"
    "}\n";
const char* const kPositionColorFrag =
    "varying vec4 v_fragmentColor;\n"
    "void main() { gl_FragColor = v_fragmentColor; }\n";
const char* const kPositionTextureVert =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";
const char* const kPositionTextureFrag =
    "varying vec2 v_texCoord;\n"
    "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord); }\n";
// The tint is a uniform, so it is constant across a draw call and the mesh needs no colour
// attribute.
const char* const kPositionTextureUColorFrag =
    "uniform vec4 u_color;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_color; }\n";
// Tests the texel's own alpha, before the vertex colour is applied, so fading the vertex colour
// does not move the cut-out edge. With CC_alpha_value 0.5, a texel alpha of exactly 0.5 is
// discarded and 0.51 is drawn. A discarded fragment writes no depth or stencil either.
const char* const kAlphaTestFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform float CC_alpha_value;\n"
    "void main() {\n"
    "    vec4 texColor = texture2D(CC_Texture0, v_texCoord);\n"
    "    if (texColor.a <= CC_alpha_value) discard;\n"
    "    gl_FragColor = texColor * v_fragmentColor;\n"
    "}\n";
// Takes only alpha from the texture, because an alpha-only texture samples as black in rgb. Colour
// (1, 0, 0, 0.5) with texel alpha 0.5 gives (1, 0, 0, 0.25).
const char* const kA8ColorFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(CC_Texture0, v_texCoord).a);\n"
    "}\n";
// Hands the uniform on as v_fragmentColor so that kPositionColorFrag can serve as its fragment
// shader. The point size matters only when points are drawn.
const char* const kPositionUColorVert =
    "attribute vec4 a_position;\n"
    "uniform vec4 u_color;\n"
    "uniform float u_pointSize;\n"
    "varying lowp vec4 v_fragmentColor;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    gl_PointSize = u_pointSize;\n"
    "    v_fragmentColor = u_color;\n"
    "}\n";

// One row per standard program. The two flags must match the attributes that the vertex source
// declares besides a_position, since build() binds attributes from them.
struct DefaultProgram {
    // Address of the key constant, so the text is read as *d.key.
    const char* const* key;
    const char* vert;
    const char* frag;
    bool color, texCoord;
};
const DefaultProgram kDefaults[] = {
    {&kCCShader_PositionTextureColor, ccPositionTextureColor_vert, ccPositionTextureColor_frag, true, true},
    {&kCCShader_PositionTextureColorAlphaTest, ccPositionTextureColor_vert, kAlphaTestFrag, true, true},
    {&kCCShader_PositionColor, kPositionColorVert, kPositionColorFrag, true, false},
    {&kCCShader_PositionTexture, kPositionTextureVert, kPositionTextureFrag, false, true},
    {&kCCShader_PositionTexture_uColor, kPositionTextureVert, kPositionTextureUColorFrag, false, true},
    {&kCCShader_PositionTextureA8Color, ccPositionTextureColor_vert, kA8ColorFrag, true, true},
    {&kCCShader_Position_uColor, kPositionUColorVert, kPositionColorFrag, false, false},
};
}  // namespace

namespace {
CCShaderCache* g_cache = nullptr;
}

// g_cache is set before the defaults load, so a nested call during loading gets the same cache
// instead of starting another.
CCShaderCache* CCShaderCache::sharedShaderCache() {
    if (!g_cache) {
        g_cache = new CCShaderCache();
        g_cache->loadDefaultShaders();
    }
    return g_cache;
}

// Hooks and the reload count go with the cache, and pointers to it from earlier calls become
// invalid. Programs that others have retained survive.
void CCShaderCache::purgeSharedShaderCache() {
    delete g_cache;
    g_cache = nullptr;
}

CCShaderCache::~CCShaderCache() {
    // No entry is null here, because addProgram refuses null programs.
    for (auto& entry : m_programs) entry.second->release();
}

// Finds the row by key text; with a key outside the table the program is left untouched.
void CCShaderCache::build(CCGLProgram* program, const std::string& key) {
    for (const DefaultProgram& d : kDefaults) {
        if (key != *d.key) continue;
        program->initWithVertexShaderByteArray(d.vert, d.frag);
        // Attribute locations take effect at the next link, so they are bound before link().
        // Uniforms can be looked up only in a linked program, so updateUniforms() comes last.
        program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
        if (d.color) program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
        if (d.texCoord) program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
        program->link();
        program->updateUniforms();
        return;
    }
}

// Puts new program objects under the default keys, whereas reloadDefaultShaders() keeps the
// existing objects.
void CCShaderCache::loadDefaultShaders() {
    for (const DefaultProgram& d : kDefaults) {
        CCGLProgram* program = new CCGLProgram();
        build(program, *d.key);
        addProgram(program, *d.key);
        // The map holds its own reference by now; this gives up the one from new.
        program->release();
    }
}

void CCShaderCache::reloadDefaultShaders() {
    for (const DefaultProgram& d : kDefaults) {
        CCGLProgram* program = programForKey(*d.key);
        if (program) {
            // Whatever program sits under a default key is rebuilt from the default sources, even
            // one put there through addProgram.
            build(program, *d.key);
            continue;
        }
        program = new CCGLProgram();  // a default that was replaced by null or never made
        build(program, *d.key);
        addProgram(program, *d.key);
        program->release();
    }
    // Raised before the hooks run, so a hook already sees the new count.
    ++m_reloads;
    // A copy: a hook may add or remove hooks.
    std::vector<std::pair<std::string, std::function<void()>>> hooks = m_hooks;
    // Since the copy is walked, a hook removed by an earlier hook still runs this time, and one
    // added now waits for the next reload.
    for (auto& hook : hooks)
        if (hook.second) hook.second();
}

CCGLProgram* CCShaderCache::programForKey(const char* key) const {
    if (!key) return nullptr;
    // The map compares key text, so any string with equal characters finds the program. The caller
    // gets no reference of its own.
    auto it = m_programs.find(key);
    return it == m_programs.end() ? nullptr : it->second;
}

void CCShaderCache::addProgram(CCGLProgram* program, const char* key) {
    if (!program || !key) {
        log("CCShaderCache: addProgram with a null %s", program ? "key" : "program");
        return;
    }
    // A new key starts as a null slot, so setRetained finds either null or the program being
    // replaced.
    CCGLProgram*& slot = m_programs[key];
    setRetained(slot, program);
}

std::string CCShaderCache::keyForProgram(const CCGLProgram* program) const {
    // Linear search in key order: a program cached under two keys yields the alphabetically first.
    for (const auto& entry : m_programs)
        if (entry.second == program) return entry.first;
    return "";
}

void CCShaderCache::addReloadHook(const std::string& id, std::function<void()> hook) {
    for (auto& h : m_hooks)
        if (h.first == id) {
            // Replaced in place, so the hook keeps its position in the running order.
            h.second = std::move(hook);
            return;
        }
    m_hooks.emplace_back(id, std::move(hook));
}

void CCShaderCache::removeReloadHook(const std::string& id) {
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it)
        if (it->first == id) {
            // Ids are unique because addReloadHook replaces duplicates, so the search can stop
            // here, before the erased iterator is used again.
            m_hooks.erase(it);
            return;
        }
}

}  // namespace engine
