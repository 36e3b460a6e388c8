#pragma once
// The layout panel: a widget that fills its rectangle with a background
// (colour, gradient and/or image, the image optionally nine-sliced), can
// clip its children to its rectangle, and places its widget children by a
// layout type. Main thread only.
//
// Background. The colour layer (LAYOUT_COLOR_SOLID: the colour; GRADIENT:
// start to end colour along the vector) and the image are renderer nodes
// sized like the panel: the colour at z −2, the image at z −1, both below
// every child. The image is a sprite, or a nine-slice sprite with the cap
// insets while nine-slice is on; it sits at the panel's centre (stretched
// to the panel's size when nine-sliced). A texture type of
// UI_TEX_TYPE_PLIST names a sprite frame of the sprite-frame cache.
//
// Clipping. With clipping on, children are drawn inside the panel and hit
// tests of descendants honour the panel's rectangle (Widget::hitTest). The
// clip is recorded in the draw log as a clipping node's: the stencil kind
// draws the panel's rectangle as its stencil (a rotated panel clips to its
// own shape); the scissor kind clips to the panel's axis-aligned box in
// world space, as a scissor rectangle does.
//
// Layout. The widget children are placed when the panel sorts its
// children (sortAllChildren: before each visit and when asked) after any
// change that affects them: the layout type, the panel's size, a child
// added or removed, a child's size or layout parameter (requestDoLayout).
//   LAYOUT_ABSOLUTE: positions are kept.
//   LAYOUT_LINEAR_VERTICAL: children in order from the top, each below the
//     previous one plus its top margin (after the previous bottom margin);
//     across: left + left margin (gravity LEFT or NONE), centred
//     (CENTER_HORIZONTAL) or right − right margin (RIGHT).
//   LAYOUT_LINEAR_HORIZONTAL: children in order from the left, each right
//     of the previous one plus margins; across: top − top margin (TOP or
//     NONE), centred (CENTER_VERTICAL) or bottom + bottom margin (BOTTOM).
//   LAYOUT_RELATIVE: each child by its RelativeLayoutParameter: inside the
//     panel at the aligned corner or edge centre, or beside the sibling
//     whose relative name its parameter names (placed first), with the
//     margins applied away from the edge it is aligned to. A child without
//     a parameter, with RELATIVE_ALIGN_NONE, or whose sibling is missing,
//     keeps its position; a chain that refers back to itself ends there.
// Positions are set for the child's anchor point (the rectangle is placed,
// the anchor follows).
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/gui/Widget.h"

namespace engine {

class CCLayerColor;
class CCLayerGradient;

class Layout : public Widget {
public:
    Layout();
    ~Layout() override;
    static Layout* create();
    bool init() override;
    std::string getDescription() const override;
    const char* getScriptTypeName() const override { return "Layout"; }

    // ---- background image
    void setBackGroundImage(const char* fileName, TextureResType texType = UI_TEX_TYPE_LOCAL);
    void removeBackGroundImage();
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return m_backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const CCRect& capInsets);
    const CCRect& getBackGroundImageCapInsets() const { return m_backGroundImageCapInsets; }
    const char* getBackGroundImageFileName() const { return m_backGroundImageFileName.c_str(); }
    TextureResType getBackGroundImageTexType() const { return m_backGroundImageTexType; }
    // The image's natural size (zero while an asynchronously loaded image
    // has not arrived).
    CCSize getBackGroundImageTextureSize() const;
    // The sprite or nine-slice sprite showing the image, or null.
    CCNode* getBackGroundImageRenderer() const { return m_backGroundImage; }

    // ---- background colour
    void setBackGroundColorType(LayoutBackGroundColorType type);
    LayoutBackGroundColorType getBackGroundColorType() const { return m_colorType; }
    void setBackGroundColor(const ccColor3B& color);
    void setBackGroundColor(const ccColor3B& startColor, const ccColor3B& endColor);
    const ccColor3B& getBackGroundColor() const { return m_color; }
    const ccColor3B& getBackGroundStartColor() const { return m_startColor; }
    const ccColor3B& getBackGroundEndColor() const { return m_endColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return m_colorOpacity; }
    void setBackGroundColorVector(const CCPoint& vector);
    const CCPoint& getBackGroundColorVector() const { return m_colorVector; }
    // The colour or gradient layer, or null.
    CCNode* getBackGroundColorRenderer() const;

    // ---- clipping
    virtual void setClippingEnabled(bool enabled);
    bool isClippingEnabled() const { return m_clippingEnabled; }
    void setClippingType(LayoutClippingType type) { m_clippingType = type; }
    LayoutClippingType getClippingType() const { return m_clippingType; }
    bool isClippingParent() const override { return m_clippingEnabled; }
    // The panel's rectangle in world space.
    CCRect getClippingWorldRect() const;

    // ---- layout
    virtual void setLayoutType(LayoutType type);
    LayoutType getLayoutType() const { return m_layoutType; }
    // Marks the layout out of date (it runs at the next sortAllChildren).
    void requestDoLayout() { m_doLayoutDirty = true; }
    // Places the children now.
    virtual void doLayout();
    void sortAllChildren() override;

    // ---- tree
    using Widget::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit() override;
    void onSizeChanged() override;
    void onChildLayoutChanged() override;
    CCNode* getVirtualRenderer() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

protected:
    void doLinearVertical();
    void doLinearHorizontal();
    void doRelative();
    void layoutBackGroundImage();
    void layoutBackGroundColor();

    bool m_clippingEnabled = false;
    LayoutClippingType m_clippingType = LAYOUT_CLIPPING_STENCIL;
    LayoutType m_layoutType = LAYOUT_ABSOLUTE;
    bool m_doLayoutDirty = true;

    bool m_backGroundScale9Enabled = false;
    CCNode* m_backGroundImage = nullptr;  // renderer node
    std::string m_backGroundImageFileName;
    TextureResType m_backGroundImageTexType = UI_TEX_TYPE_LOCAL;
    CCRect m_backGroundImageCapInsets;

    LayoutBackGroundColorType m_colorType = LAYOUT_COLOR_NONE;
    CCLayerColor* m_clippingStencil = nullptr;    // retained, not a child
    CCLayerColor* m_colorRender = nullptr;        // renderer node
    CCLayerGradient* m_gradientRender = nullptr;  // renderer node
    ccColor3B m_color = ccc3(255, 255, 255);
    ccColor3B m_startColor = ccc3(255, 255, 255);
    ccColor3B m_endColor = ccc3(255, 255, 255);
    CCPoint m_colorVector = CCPoint(0, -1);
    uint8_t m_colorOpacity = 255;
};

}  // namespace engine
