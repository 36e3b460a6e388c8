#pragma once
// A shader program of the GL stand-in. Nothing is compiled: the program
// keeps its vertex and fragment sources, its attribute bindings and a
// uniform table. link() reads the uniform declarations of both sources
// ("uniform <type> <name>[, <name>...];", precision qualifiers and array
// sizes allowed) plus the built-in uniforms and gives them locations 0, 1,
// 2, ... in that order (built-ins first, then the sources' in order of
// appearance, each name once). Values set through the location setters are
// stored and snapshotted into every draw-log entry drawn with the program.
//
// Main thread only, like a GL context.
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

struct Transform2D;

// Attribute names and indices of the standard vertex format.
extern const char* const kCCAttributeNamePosition;  // "a_position"
extern const char* const kCCAttributeNameColor;     // "a_color"
extern const char* const kCCAttributeNameTexCoord;  // "a_texCoord"
enum { kCCVertexAttrib_Position = 0, kCCVertexAttrib_Color = 1, kCCVertexAttrib_TexCoords = 2 };
// Built-in uniforms, declared for every program.
extern const char* const kCCUniformPMatrix;    // "CC_PMatrix"
extern const char* const kCCUniformMVMatrix;   // "CC_MVMatrix"
extern const char* const kCCUniformMVPMatrix;  // "CC_MVPMatrix"
extern const char* const kCCUniformTime;       // "CC_Time"
extern const char* const kCCUniformSampler;    // "CC_Texture0"

class CCGLProgram : public CCObject {
public:
    CCGLProgram();
    ~CCGLProgram() override;

    // Autoreleased: initialised from the sources with the standard
    // attributes, linked and with its uniforms updated; null (logged) when a
    // source is empty.
    static CCGLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
    // False (logged) when a source is empty.
    bool initWithVertexShaderByteArray(const char* vertexSource, const char* fragmentSource);
    void addAttribute(const char* name, unsigned int index);
    // Builds the uniform table (values from before are dropped); false when
    // not initialised.
    bool link();
    // Re-reads the built-in uniform locations (after link()).
    void updateUniforms();
    // Makes this the program in use (GL state cache).
    void use();
    // Stores the model-view-projection matrix of the given world transform.
    void setUniformsForBuiltins(const Transform2D& modelView);
    void setUniformsForBuiltins();

    // -1 for an unknown name.
    int getUniformLocationForName(const char* name) const;
    int getAttribLocation(const char* name) const;
    // Setters ignore location -1 and locations the program does not have.
    void setUniformLocationWith1i(int location, int value);
    void setUniformLocationWith1f(int location, float value);
    void setUniformLocationWith2f(int location, float v1, float v2);
    void setUniformLocationWith3f(int location, float v1, float v2, float v3);
    void setUniformLocationWith4f(int location, float v1, float v2, float v3, float v4);
    void setUniformLocationWithMatrix4fv(int location, const float* matrix);

    bool isLinked() const { return m_linked; }
    const std::string& getVertexSource() const { return m_vertexSource; }
    const std::string& getFragmentSource() const { return m_fragmentSource; }
    const std::map<std::string, unsigned int>& getAttributes() const { return m_attributes; }
    // Uniform names by location.
    const std::vector<std::string>& getUniformNames() const { return m_uniformNames; }
    // The stored value of a uniform (empty when never set).
    std::vector<float> getUniformValue(const char* name) const;
    // name -> value of every uniform set so far.
    std::map<std::string, std::vector<float>> uniformSnapshot() const;
    // Times link() ran successfully (reloads count).
    unsigned int linkCount() const { return m_linkCount; }

private:
    void setValues(int location, std::vector<float> values);

    std::string m_vertexSource, m_fragmentSource;
    std::map<std::string, unsigned int> m_attributes;
    std::vector<std::string> m_uniformNames;
    std::vector<std::vector<float>> m_uniformValues;
    bool m_initialised = false;
    bool m_linked = false;
    unsigned int m_linkCount = 0;
};

}  // namespace engine
