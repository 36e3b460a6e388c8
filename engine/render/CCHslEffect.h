#pragma once
// The HSL colour effect: a shader program that shifts the hue, saturation
// and lightness of a sprite's texture and tints the result.
//
// Program key "KCCShader_Position_hsl": the standard position-texture-colour
// vertex shader with the fragment shader below (hslFragmentShaderSource),
// float uniforms "AddHue", "AddSat", "AddLig" (shifts) and "AddRed",
// "AddGreen", "AddBlue", "AddAlpha" (tint factors). The vertex colour is not
// used. The fragment maths, for a texel (R, G, B, A) in 0..1:
//   1. Cmax, Cmin of R, G, B; L = (Cmax + Cmin) / 2.
//   2. Cmax = Cmin: H = S = 0. Else D = Cmax - Cmin; S = D / (Cmax + Cmin)
//      when L < 0.5, else D / (2 - Cmax - Cmin); H = (G - B) / D when R is
//      the maximum, 2 + (B - R) / D when G is, else 4 + (R - G) / D; H /= 6.
//   3. H += AddHue, S += AddSat, L += AddLig; H < 0 gets +1 (a hue above 1
//      is not wrapped: it stays red); H, S, L clamped to [0, 1].
//   4. Back to RGB: S = 0 gives grey L. Else m2 = L (1 + S) when L < 0.5,
//      else L + S - S L; m1 = 2 L - m2; R = f(H + 1/3), G = f(H),
//      B = f(H - 1/3), f(x): wrap x into [0, 1]; m1 + (m2 - m1) 6x when
//      6x < 1; m2 when 2x < 1; m1 + (m2 - m1) (2/3 - x) 6 when 3x < 2; m1.
//   5. Out = (R AddRed, G AddGreen, B AddBlue, A AddAlpha).
// hslFragment() is that maths on the CPU; the headless renderer runs it for
// every pixel a draw with this program covers (see CCSoftRenderer.h for the
// blend). Uniform values that are not finite count as 0; the tint factors
// are clamped to [0, 1] (the GL clamps the colour it writes the same way).
#include <map>
#include <string>
#include <vector>

namespace engine {

extern const char* const kCCShader_Position_hsl;  // "KCCShader_Position_hsl"
extern const char* const ccPositionHsl_frag;

struct CCHslUniforms {
    float addHue = 0, addSat = 0, addLig = 0;
    float addRed = 1, addGreen = 1, addBlue = 1, addAlpha = 1;
    // From a draw-log uniform snapshot; names that are missing keep the
    // values above.
    static CCHslUniforms fromSnapshot(const std::map<std::string, std::vector<float>>& uniforms);
};

// rgba in 0..1 (the texel as the texture stores it); out in 0..1.
void hslFragment(const float rgba[4], const CCHslUniforms& u, float out[4]);

}  // namespace engine
