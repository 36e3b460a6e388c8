#pragma once
// A solid-colour layer: its content rectangle filled with its displayed
// colour and opacity. Nothing is rasterised: draw() appends one
// triangle-strip draw of its four corners (world space, coloured) to the
// draw log, with the position-colour program and its blend function
// (source alpha, one minus source alpha by default).
#include "engine/base/ccTypes.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCLayerRGBA.h"

namespace engine {

class CCLayerColor : public CCLayerRGBA, public CCBlendProtocol {
public:
    CCLayerColor();
    // Transparent black, window-sized.
    static CCLayerColor* create();
    // Window-sized.
    static CCLayerColor* create(const ccColor4B& color);
    static CCLayerColor* create(const ccColor4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const ccColor4B& color);
    virtual bool initWithColor(const ccColor4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    // The corner colours as drawn (displayed colour and opacity), lower
    // left, lower right, upper left, upper right.
    const ccColor4B* getSquareColors() const { return m_squareColors; }

    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void draw() override;

protected:
    // Fills the corner colours from the displayed values.
    virtual void updateColor();
    ccColor4B m_squareColors[4];
};

}  // namespace engine
