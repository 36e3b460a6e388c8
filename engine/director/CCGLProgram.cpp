/*
 * Models a shader program as text plus two parallel tables, uniform names and uniform values,
 * indexed by location. Sources go in first, then attributes, then link() scans the text for
 * uniform declarations and sizes both tables; setters have nowhere to store a value before that.
 * Name lookups turn a name into a location, and the typed setters all funnel into setValues(). A
 * draw then reads the result through uniformSnapshot().
 */
#include "engine/director/CCGLProgram.h"

#include <algorithm>
#include <cctype>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/scene/CCNode.h"

namespace engine {

const char* const kCCAttributeNamePosition = "a_position";
const char* const kCCAttributeNameColor = "a_color";
const char* const kCCAttributeNameTexCoord = "a_texCoord";
const char* const kCCUniformPMatrix = "CC_PMatrix";
const char* const kCCUniformMVMatrix = "CC_MVMatrix";
const char* const kCCUniformMVPMatrix = "CC_MVPMatrix";
const char* const kCCUniformTime = "CC_Time";
const char* const kCCUniformSampler = "CC_Texture0";

namespace {
// Splits GLSL text into identifiers and single punctuation characters
// (comments and preprocessor lines dropped).
std::vector<std::string> tokens(const std::string& text) {
    // "uniform vec2 a[4], b;" becomes uniform, vec2, a, [, 4, ], the comma, b and the semicolon.
    // Dropping comments here keeps a commented-out declaration from gaining a location.
    std::vector<std::string> out;
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            // An unterminated block comment swallows the rest of the text instead of looping.
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
            out.push_back(text.substr(start, i - start));
        } else {
            // White space only separates tokens and is never stored.
            if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

bool isQualifier(const std::string& t) {
    return t == "lowp" || t == "mediump" || t == "highp" || t == "const";
}

// The names declared by "uniform" statements, in order.
void uniformNames(const std::string& source, std::vector<std::string>& names) {
    std::vector<std::string> t = tokens(source);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != "uniform") continue;
        size_t j = i + 1;
        while (j < t.size() && isQualifier(t[j])) ++j;
        // Skipped by position, so struct and other unfamiliar type names need no list here.
        ++j;  // the type
        // True at the start and after each comma, so only the first word of each declarator is
        // taken. In "a[4], b" the bracket branch steps over the size and the comma re-arms the
        // flag for b.
        bool expectName = true;
        for (; j < t.size() && t[j] != ";"; ++j) {
            if (t[j] == ",") {
                expectName = true;
            } else if (t[j] == "[") {
                while (j < t.size() && t[j] != "]") ++j;
            } else if (expectName) {
                // A uniform declared in both sources, or one that repeats a built-in, keeps its
                // first location.
                if (std::find(names.begin(), names.end(), t[j]) == names.end()) names.push_back(t[j]);
                expectName = false;
            }
        }
        i = j;
    }
}
}  // namespace

CCGLProgram::CCGLProgram() = default;

// The state cache holds a bare pointer to the program in use, so it must be told before this
// object goes away.
CCGLProgram::~CCGLProgram() { CCGLStateCache::deleteProgram(this); }

CCGLProgram* CCGLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    CCGLProgram* program = new CCGLProgram();
    bool ok = program->initWithVertexShaderByteArray(vertexSource, fragmentSource);
    if (ok) {
        // Bindings come after initialisation because that clears the attribute map.
        program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
        program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
        program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
        ok = program->link();
        // Must follow link(), which empties the value table and would discard the sampler's unit.
        program->updateUniforms();
    }
    return autoreleasedIf(program, ok);
}

bool CCGLProgram::initWithVertexShaderByteArray(const char* vertexSource, const char* fragmentSource) {
    if (!vertexSource || !*vertexSource || !fragmentSource || !*fragmentSource) {
        log("CCGLProgram: empty shader source");
        return false;
    }
    m_vertexSource = vertexSource;
    m_fragmentSource = fragmentSource;
    m_attributes.clear();
    m_initialised = true;
    // New sources make the old uniform table stale, so the program counts as unlinked until link()
    // runs again.
    m_linked = false;
    return true;
}

void CCGLProgram::addAttribute(const char* name, unsigned int index) {
    if (name) m_attributes[name] = index;
}

bool CCGLProgram::link() {
    if (!m_initialised) {
        log("CCGLProgram: link without sources");
        return false;
    }
    // The built-ins take locations 0 to 4 in this order, with the matrix that
    // setUniformsForBuiltins() writes at 2; the first new name found in the sources gets 5.
    m_uniformNames = {kCCUniformPMatrix, kCCUniformMVMatrix, kCCUniformMVPMatrix, kCCUniformTime, kCCUniformSampler};
    uniformNames(m_vertexSource, m_uniformNames);
    uniformNames(m_fragmentSource, m_uniformNames);
    // Keeps the values the same length as the names, which lets getUniformValue() and
    // uniformSnapshot() index both with one location. An empty vector means never set.
    m_uniformValues.assign(m_uniformNames.size(), std::vector<float>());
    m_linked = true;
    ++m_linkCount;
    return true;
}

void CCGLProgram::updateUniforms() {
    // Locations are fixed at link(); the sampler uses texture unit 0.
    setUniformLocationWith1i(getUniformLocationForName(kCCUniformSampler), 0);
}

void CCGLProgram::use() { CCGLStateCache::useProgram(this); }

void CCGLProgram::setUniformsForBuiltins(const Transform2D& t) {
    // Column-major 4x4 of the 2D affine transform.
    const float m[16] = {t.a, t.b, 0, 0, t.c, t.d, 0, 0, 0, 0, 1, 0, t.tx, t.ty, 0, 1};
    // The translation lands in elements 12 and 13, so x becomes a*x + c*y + tx and y becomes b*x +
    // d*y + ty. Moving by (10, 20) with no rotation or scale stores 10 and 20 there.
    setUniformLocationWithMatrix4fv(getUniformLocationForName(kCCUniformMVPMatrix), m);
}

// Takes the transform current at the time of the call, so call it again after that transform
// changes and before drawing.
void CCGLProgram::setUniformsForBuiltins() { setUniformsForBuiltins(CCNode::currentTransform()); }

int CCGLProgram::getUniformLocationForName(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_uniformNames.size(); ++i)
        if (m_uniformNames[i] == name) return static_cast<int>(i);
    return -1;
}

int CCGLProgram::getAttribLocation(const char* name) const {
    // A null name is mapped to end() so that it shares the not-found path and no string is built
    // from null.
    auto it = name ? m_attributes.find(name) : m_attributes.end();
    return it == m_attributes.end() ? -1 : static_cast<int>(it->second);
}

void CCGLProgram::setValues(int location, std::vector<float> values) {
    // The sign is tested first because -1 cast to size_t would become a huge index. The number of
    // values is not checked against the declared type.
    if (location < 0 || static_cast<size_t>(location) >= m_uniformValues.size()) return;
    m_uniformValues[location] = std::move(values);
}

void CCGLProgram::setUniformLocationWith1i(int location, int value) {
    // Integers share the float table; they are exact up to 16777216 in magnitude.
    setValues(location, {static_cast<float>(value)});
}
void CCGLProgram::setUniformLocationWith1f(int location, float value) { setValues(location, {value}); }
void CCGLProgram::setUniformLocationWith2f(int location, float v1, float v2) { setValues(location, {v1, v2}); }
void CCGLProgram::setUniformLocationWith3f(int location, float v1, float v2, float v3) {
    setValues(location, {v1, v2, v3});
}
void CCGLProgram::setUniformLocationWith4f(int location, float v1, float v2, float v3, float v4) {
    setValues(location, {v1, v2, v3, v4});
}
void CCGLProgram::setUniformLocationWithMatrix4fv(int location, const float* matrix) {
    // Reads exactly 16 floats, so the caller's array must hold a full 4x4 matrix.
    if (matrix) setValues(location, std::vector<float>(matrix, matrix + 16));
}

std::vector<float> CCGLProgram::getUniformValue(const char* name) const {
    int location = getUniformLocationForName(name);
    return location < 0 ? std::vector<float>() : m_uniformValues[location];
}

std::map<std::string, std::vector<float>> CCGLProgram::uniformSnapshot() const {
    std::map<std::string, std::vector<float>> out;
    for (size_t i = 0; i < m_uniformNames.size(); ++i)
        if (!m_uniformValues[i].empty()) out[m_uniformNames[i]] = m_uniformValues[i];
    return out;
}

}  // namespace engine
