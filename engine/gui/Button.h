#pragma once
// Button: a widget with normal, pressed and disabled images (files or
// sprite frames, optionally nine-slice with cap insets per image), a title
// label at its centre, a press zoom and a click cool-down.
//
// Images: the normal image sizes the button while it ignores content
// adaptation (the default; turning nine-slice on stops ignoring, turning
// it off restores the earlier choice). The state shown: normal → the
// normal image; pressed (highlight) → the pressed image, or the normal one
// when there is none; disabled → the disabled image, or the normal one.
// With the press zoom on, the image shown while pressed and the title are
// drawn kPressedZoom times larger.
//
// Cool-down: a cooling flag and a cool time (seconds, default 0).
// startCooling() sets the flag and schedules, once, after the cool time (0:
// the next scheduler tick), a step that clears it and logs
// "============coolFinishd=============". The button's own events ignore the
// flag; listeners that want a cool-down ask isCooling() and call
// startCooling(). Main thread only.
#include <cstdint>
#include <string>

#include "engine/gui/ImageViewTextures.h"
#include "engine/gui/Widget.h"

namespace engine {

class CCLabelTTF;

class Button : public Widget, public WidgetTextureClient {
public:
    static constexpr float kPressedZoom = 1.1f;

    Button();
    ~Button() override;

    // Autoreleased.
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = UI_TEX_TYPE_LOCAL);
    bool init() override;

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTexturePressed(const std::string& pressed, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType type = UI_TEX_TYPE_LOCAL);
    const std::string& getNormalFile() const { return m_normalFile; }
    const std::string& getPressedFile() const { return m_pressedFile; }
    const std::string& getDisabledFile() const { return m_disabledFile; }
    TextureResType getNormalTextureType() const { return m_normalType; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsets(const CCRect& capInsets);  // all three images
    void setCapInsetsNormalRenderer(const CCRect& capInsets);
    void setCapInsetsPressedRenderer(const CCRect& capInsets);
    void setCapInsetsDisabledRenderer(const CCRect& capInsets);
    const CCRect& getCapInsetsNormalRenderer() const { return m_capInsetsNormal; }
    const CCRect& getCapInsetsPressedRenderer() const { return m_capInsetsPressed; }
    const CCRect& getCapInsetsDisabledRenderer() const { return m_capInsetsDisabled; }

    void setPressedActionEnabled(bool enabled);
    bool isPressedActionEnabled() const { return m_pressedActionEnabled; }

    // ---- title
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const ccColor3B& color);
    const ccColor3B& getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const char* fontName);
    const char* getTitleFontName() const;
    CCLabelTTF* getTitleRenderer() const { return titleLabel(); }

    // ---- cool-down
    void setCoolTime(float seconds);  // negative counts as 0
    float getCoolTime() const { return m_coolTime; }
    bool isCooling() const { return m_cooling; }
    void startCooling();

    // The renderers (for tests and subclasses).
    // The image and title nodes are made on first use (a button that never
    // gets an image or a title keeps none); asking for one makes it.
    CCNode* getNormalRenderer() const { return imageRenderers(), m_normalRenderer; }
    CCNode* getPressedRenderer() const { return imageRenderers(), m_pressedRenderer; }
    CCNode* getDisabledRenderer() const { return imageRenderers(), m_disabledRenderer; }

    std::string getDescription() const override { return "Button"; }
    const char* getScriptTypeName() const override { return "Button"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override { return imageRenderers(), m_normalRenderer; }
    CCSize getVirtualRendererSize() const override { return m_normalTextureSize; }
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void rendererTextureArrived(CCNode* renderer) override;

protected:
    void coolFinished(float dt);
    void fitRenderers();
    void showState();
    CCNode* replaceRenderer(CCNode* old);

    CCNode* m_normalRenderer = nullptr;    // renderer nodes (null until made)
    CCNode* m_pressedRenderer = nullptr;
    CCNode* m_disabledRenderer = nullptr;
    CCLabelTTF* m_titleRenderer = nullptr;
    std::string m_normalFile, m_pressedFile, m_disabledFile;
    TextureResType m_normalType = UI_TEX_TYPE_LOCAL;
    TextureResType m_pressedType = UI_TEX_TYPE_LOCAL;
    TextureResType m_disabledType = UI_TEX_TYPE_LOCAL;
    CCSize m_normalTextureSize, m_pressedTextureSize, m_disabledTextureSize;
    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    CCRect m_capInsetsNormal, m_capInsetsPressed, m_capInsetsDisabled;
    bool m_pressedActionEnabled = false;
    float m_coolTime = 0;
    bool m_cooling = false;

private:
    // Makes the three images (as initRenderer once made them, in the draw
    // order reserved then) and brings them to the button's state.
    void imageRenderers() const {
        if (!m_normalRenderer) const_cast<Button*>(this)->makeImageRenderers();
    }
    CCLabelTTF* titleLabel() const {
        if (!m_titleRenderer) const_cast<Button*>(this)->makeTitleLabel();
        return m_titleRenderer;
    }
    void makeImageRenderers();
    void makeTitleLabel();
    // The title's scale for the state shown (the press zoom or 1).
    float titleZoom() const;

    uint64_t m_imageArrival = 0;  // the images' reserved arrival stamps (three)
    uint64_t m_titleArrival = 0;  // the title's reserved arrival stamp
};

}  // namespace engine
