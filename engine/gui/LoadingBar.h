#pragma once
// LoadingBar: a widget showing a bar image cut to a percent of its length,
// filling from the left (LoadingBarTypeLeft 0) or from the right
// (LoadingBarTypeRight 1); the image comes from a file or a sprite frame and
// may be nine-slice with cap insets.
//
// State (protected, for subclasses that drive the bar themselves): the
// direction, the percent (0..100, default 100), the total length, the bar
// renderer, its texture type, the bar texture size, the nine-slice flag.
//
// Geometry. The total length is the bar texture's width while the bar
// ignores content adaptation (the default; nine-slice stops ignoring,
// turning it off restores the earlier choice), else the widget's width.
// The bar renderer sits at mid-height on the left edge of the content
// (anchor (0, 0.5), position (0, h / 2)) for direction left, and on the
// right edge (anchor (1, 0.5), position (w, h / 2)), a plain image flipped
// horizontally, for direction right: barRendererPosition() says where. Not
// ignoring, a plain image is scaled to the widget's size.
//
// Set percent (v): a nine-slice bar gets the preferred size
// (v ÷ 100 × total length, widget height); a plain bar's texture rect keeps
// its origin, height and rotation and gets the width bar texture width ×
// v ÷ 100. A texture that arrives later (asynchronous loading) is fitted and
// cut to the current percent on arrival. Main thread only.
#include <cstdint>
#include <string>

#include "engine/gui/ImageViewTextures.h"
#include "engine/gui/Widget.h"

namespace engine {

enum LoadingBarType {
    LoadingBarTypeLeft = 0,
    LoadingBarTypeRight = 1,
};

class LoadingBar : public Widget, public WidgetTextureClient {
public:
    LoadingBar();
    ~LoadingBar() override;

    // Autoreleased.
    static LoadingBar* create();
    bool init() override;

    // 0 left, 1 right; other values count as left.
    void setDirection(int direction);
    int getDirection() const { return m_direction; }
    void loadTexture(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    const std::string& getTextureFile() const { return m_textureFile; }
    TextureResType getTextureType() const { return m_textureType; }
    // Clamped to 0..100.
    void setPercent(int percent);
    int getPercent() const { return m_percent; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsets(const CCRect& capInsets);
    const CCRect& getCapInsets() const { return m_capInsets; }

    float getTotalLength() const { return m_totalLength; }
    const CCSize& getBarTextureSize() const { return m_barTextureSize; }
    // The bar node is made on first use (a bar that never gets an image
    // keeps none); asking for it makes it.
    CCNode* getBarRenderer() const { return barRendererNode(); }
    // Where the bar renderer sits for the current direction and size.
    CCPoint barRendererPosition() const;

    std::string getDescription() const override { return "LoadingBar"; }
    const char* getScriptTypeName() const override { return "LoadingBar"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override { return barRendererNode(); }
    CCSize getVirtualRendererSize() const override { return m_barTextureSize; }
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void rendererTextureArrived(CCNode* renderer) override;

protected:
    // Cuts the bar renderer to the percent v (the set-percent rule above).
    void applyBarPercent(float v);
    // Scale, anchor, flip and position of the bar renderer, total length,
    // then the current percent.
    void barRendererScaleChangedWithSize();
    void barTextureChanged();

    int m_direction = LoadingBarTypeLeft;
    int m_percent = 100;
    float m_totalLength = 0;
    CCNode* m_barRenderer = nullptr;  // renderer node (sprite or nine-slice sprite; null until made)
    TextureResType m_textureType = UI_TEX_TYPE_LOCAL;
    CCSize m_barTextureSize;
    bool m_scale9Enabled = false;
    CCRect m_capInsets;
    std::string m_textureFile;
    bool m_prevIgnoreSize = true;
    CCRect m_barTextureRect;        // the plain bar's whole rect (texture pixels)
    bool m_barTextureRotated = false;

private:
    CCNode* barRendererNode() const {
        if (!m_barRenderer) const_cast<LoadingBar*>(this)->makeBarRenderer();
        return m_barRenderer;
    }
    // Makes the bar (as initRenderer once made it, in the draw order
    // reserved then) and fits it to the widget.
    void makeBarRenderer();

    uint64_t m_barArrival = 0;  // the bar's reserved arrival stamp
};

}  // namespace engine
