#pragma once
// ImageView: a widget showing one image (a file or a sprite frame),
// optionally nine-slice with cap insets, or a rectangle of its texture.
// While it ignores content adaptation (the default; nine-slice stops
// ignoring, turning it off restores the earlier choice) its size is the
// image's. Main thread only.
#include <cstdint>
#include <string>

#include "engine/gui/ImageViewTextures.h"
#include "engine/gui/Widget.h"

namespace engine {

class ImageView : public Widget, public WidgetTextureClient {
public:
    ImageView();
    ~ImageView() override;

    // Autoreleased.
    static ImageView* create();
    static ImageView* create(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    bool init() override;

    void loadTexture(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    const std::string& getTextureFile() const { return m_textureFile; }
    TextureResType getTextureType() const { return m_textureType; }
    // A rectangle of the texture (texture pixels; plain images only).
    void setTextureRect(const CCRect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsets(const CCRect& capInsets);
    const CCRect& getCapInsets() const { return m_capInsets; }

    std::string getDescription() const override { return "ImageView"; }
    const char* getScriptTypeName() const override { return "ImageView"; }
    void initRenderer() override;
    // The image node is made on first use (an image view that never gets an
    // image keeps none); asking for it makes it.
    CCNode* getVirtualRenderer() override { return imageRendererNode(); }
    CCSize getVirtualRendererSize() const override { return m_imageTextureSize; }
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void rendererTextureArrived(CCNode* renderer) override;

protected:
    CCNode* m_imageRenderer = nullptr;  // renderer node (null until made)
    std::string m_textureFile;
    TextureResType m_textureType = UI_TEX_TYPE_LOCAL;
    CCSize m_imageTextureSize;
    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    CCRect m_capInsets;
    CCRect m_textureRect;  // as set by setTextureRect
    bool m_textureRectSet = false;

private:
    CCNode* imageRendererNode() {
        if (!m_imageRenderer) makeImageRenderer();
        return m_imageRenderer;
    }
    // Makes the image (as initRenderer once made it, in the draw order
    // reserved then) and fits it to the view.
    void makeImageRenderer();

    uint64_t m_imageArrival = 0;  // the image's reserved arrival stamp
};

}  // namespace engine
