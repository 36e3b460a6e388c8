/*
 * Holds the same colour maths twice, as fragment shader text for the GPU and as a C++ function for
 * one pixel. A texel goes from RGB to hue, saturation and lightness, is shifted, converted back
 * and multiplied by the tint. A change to one version must be made in the other, or the two
 * renderers will show different colours.
 */
#include "engine/render/CCHslEffect.h"

#include <algorithm>
#include <cmath>

namespace engine {

const char* const kCCShader_Position_hsl = "KCCShader_Position_hsl";

const char* const ccPositionHsl_frag = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform float AddHue;
uniform float AddSat;
uniform float AddLig;
uniform float AddRed;
uniform float AddGreen;
uniform float AddBlue;
uniform float AddAlpha;

float hueToChannel(float m1, float m2, float x) {
    if (x < 0.0) x += 1.0;
    if (x > 1.0) x -= 1.0;
    if (6.0 * x < 1.0) return m1 + (m2 - m1) * 6.0 * x;
    if (2.0 * x < 1.0) return m2;
    if (3.0 * x < 2.0) return m1 + (m2 - m1) * (2.0 / 3.0 - x) * 6.0;
    return m1;
}

void main() {
    vec4 c = texture2D(CC_Texture0, v_texCoord);
    float cmax = max(c.r, max(c.g, c.b));
    float cmin = min(c.r, min(c.g, c.b));
    float l = (cmax + cmin) / 2.0;
    float h = 0.0;
    float s = 0.0;
    if (cmax != cmin) {
        float d = cmax - cmin;
        s = l < 0.5 ? d / (cmax + cmin) : d / (2.0 - cmax - cmin);
        if (c.r == cmax) h = (c.g - c.b) / d;
        else if (c.g == cmax) h = 2.0 + (c.b - c.r) / d;
        else h = 4.0 + (c.r - c.g) / d;
        h = h / 6.0;
    }
    h += AddHue;
    s += AddSat;
    l += AddLig;
    if (h < 0.0) h += 1.0;
    h = clamp(h, 0.0, 1.0);
    s = clamp(s, 0.0, 1.0);
    l = clamp(l, 0.0, 1.0);
    vec3 rgb = vec3(l);
    if (s != 0.0) {
        float m2 = l < 0.5 ? l * (1.0 + s) : (l + s) - s * l;
        float m1 = 2.0 * l - m2;
        rgb = vec3(hueToChannel(m1, m2, h + 1.0 / 3.0), hueToChannel(m1, m2, h),
                   hueToChannel(m1, m2, h - 1.0 / 3.0));
    }
    gl_FragColor = vec4(rgb.r * AddRed, rgb.g * AddGreen, rgb.b * AddBlue, c.a * AddAlpha);
}
)";

namespace {
// The fallback covers a missing name or an empty list. A value that is present but not finite
// gives 0 instead, so a NaN "AddRed" removes red rather than leaving it untinted.
float hslUniformValue(const std::map<std::string, std::vector<float>>& uniforms, const char* name, float fallback) {
    auto it = uniforms.find(name);
    if (it == uniforms.end() || it->second.empty()) return fallback;
    float v = it->second[0];
    return std::isfinite(v) ? v : 0.0f;
}

float hslTintFactor(float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f; }

// One wrap step is enough, because the hue is clamped first and x therefore lies between -1/3 and
// 4/3. Over the circle the channel rises from m1 to m2 in the first sixth, holds until a half,
// falls until two thirds and then stays at m1.
float hslHueToChannel(float m1, float m2, float x) {
    if (x < 0) x += 1;
    if (x > 1) x -= 1;
    if (6 * x < 1) return m1 + (m2 - m1) * 6 * x;
    if (2 * x < 1) return m2;
    if (3 * x < 2) return m1 + (m2 - m1) * (2.0f / 3.0f - x) * 6;
    return m1;
}

float hslClamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
}  // namespace

CCHslUniforms CCHslUniforms::fromSnapshot(const std::map<std::string, std::vector<float>>& uniforms) {
    CCHslUniforms u;
    // Each field passes its own default as the fallback, so the defaults are written only in the
    // struct.
    u.addHue = hslUniformValue(uniforms, "AddHue", u.addHue);
    u.addSat = hslUniformValue(uniforms, "AddSat", u.addSat);
    u.addLig = hslUniformValue(uniforms, "AddLig", u.addLig);
    u.addRed = hslUniformValue(uniforms, "AddRed", u.addRed);
    u.addGreen = hslUniformValue(uniforms, "AddGreen", u.addGreen);
    u.addBlue = hslUniformValue(uniforms, "AddBlue", u.addBlue);
    u.addAlpha = hslUniformValue(uniforms, "AddAlpha", u.addAlpha);
    return u;
}

// Pure red has l = 0.5, s = 1, h = 0. With addHue = 0.5, m2 = 1 and m1 = 0, and the channels are
// read at 5/6, 1/2 and 1/6, giving 0, 1, 1: cyan.
void hslFragment(const float rgba[4], const CCHslUniforms& u, float out[4]) {
    float r = rgba[0], g = rgba[1], b = rgba[2];
    float cmax = std::max(r, std::max(g, b)), cmin = std::min(r, std::min(g, b));
    float l = (cmax + cmin) / 2, h = 0, s = 0;
    // Besides giving greys no hue, this keeps both divisors above zero for inputs in 0..1.
    if (cmax != cmin) {
        float d = cmax - cmin;
        s = l < 0.5f ? d / (cmax + cmin) : d / (2 - cmax - cmin);
        if (r == cmax)
            h = (g - b) / d;
        else if (g == cmax)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
    }
    // Checked again here because a caller can fill the struct without fromSnapshot().
    h += std::isfinite(u.addHue) ? u.addHue : 0;
    // A grey texel has hue 0, so raising its saturation turns it red: grey 0.5 with addSat = 0.5
    // gives about (0.75, 0.25, 0.25).
    s += std::isfinite(u.addSat) ? u.addSat : 0;
    l += std::isfinite(u.addLig) ? u.addLig : 0;
    if (h < 0) h += 1;
    h = hslClamp01(h);
    s = hslClamp01(s);
    l = hslClamp01(l);
    float cr = l, cg = l, cb = l;
    if (s != 0) {
        float m2 = l < 0.5f ? l * (1 + s) : (l + s) - s * l;
        float m1 = 2 * l - m2;
        cr = hslHueToChannel(m1, m2, h + 1.0f / 3.0f);
        cg = hslHueToChannel(m1, m2, h);
        cb = hslHueToChannel(m1, m2, h - 1.0f / 3.0f);
    }
    out[0] = hslClamp01(cr * hslTintFactor(u.addRed));
    out[1] = hslClamp01(cg * hslTintFactor(u.addGreen));
    out[2] = hslClamp01(cb * hslTintFactor(u.addBlue));
    // The source alpha is read last and the colours were copied at the start, so out may be the
    // same array as rgba.
    out[3] = hslClamp01(rgba[3] * hslTintFactor(u.addAlpha));
}

}  // namespace engine
