#pragma once
// A sprite drawn through the HSL program (engine/render/CCHslEffect.h): the
// hue, saturation and lightness of its texture are shifted by setH/setS/setL
// and the result is tinted by the node's displayed colour; the alpha is
// the texture's times the node's own opacity (not the displayed one).
//
// Program: "KCCShader_Position_hsl" in the shader cache, made by
// loadHslProgram() (the standard position-texture-colour vertex shader with
// the HSL fragment shader) and made again after every reload of the cached
// programs (graphics context recreated). initHSL() makes it when the cache
// has none. A program that is missing or did not link is not drawn with:
// the sprite then draws as a plain sprite through "ShaderPositionTextureColor".
// The seven uniform locations are looked up again whenever the cached
// program object (or its link) differs from the one they were taken from.
//
// Blend: setL(v) picks (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) for v > 0, else
// (ONE, ONE_MINUS_SRC_ALPHA); once the sprite is HSL-ready, every HSL draw
// runs updateBlendFunc(), which sets (SRC_COLOR, ONE_MINUS_SRC_ALPHA) and so
// overrides setL's choice (the tuned look of the existing effects).
//
// Shifts are stored as given (non-finite values count as 0); the shader
// clamps H, S and L after adding them. Main thread only.
#include <string>

#include "engine/scene/CCSprite.h"

namespace engine {
class CCGLProgram;
}

class HSLSprite : public engine::CCSprite {
public:
    // Autoreleased; null when the image cannot be loaded.
    static HSLSprite* create(const std::string& imageFile);
    static HSLSprite* createWithTexture(engine::CCTexture2D* texture);

    // Builds the program under "KCCShader_Position_hsl" and installs the
    // reload hook that builds it again; the program (null when it fails).
    static engine::CCGLProgram* loadHslProgram();

    void initHSL();
    void setUseHsl(bool use);
    bool isUseHsl() const { return m_useHsl; }
    bool isHslProgramReady() const { return m_hslProgramReady; }

    void setH(float value);
    void setS(float value);
    void setL(float value);
    void setHSL(float h, float s, float l);
    float getH() const { return m_hueShift; }
    float getS() const { return m_saturationShift; }
    float getL() const { return m_lightnessShift; }
    float getAlphaFactor() const { return m_alphaFactor; }

    void updateBlendFunc() override;
    void draw() override;


protected:
    void drawHSL();

private:
    // The usable HSL program of the cache, with fresh locations; null when
    // there is none (missing or not linked).
    engine::CCGLProgram* hslProgram();

    bool m_hslProgramReady = false;
    bool m_useHsl = true;
    float m_hueShift = 0, m_saturationShift = 0, m_lightnessShift = 0;
    float m_alphaFactor = 1.0f;
    int m_uniformLocations[7] = {-1, -1, -1, -1, -1, -1, -1};
    const engine::CCGLProgram* m_locationsProgram = nullptr;  // identity only
    unsigned int m_locationsLink = 0;
};
