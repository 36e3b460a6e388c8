#pragma once
// Slider: a bar, a progress bar drawn over it from the left up to the
// percent, and a ball (normal, pressed and disabled images) at the percent;
// each image a file or a sprite frame, the bars optionally nine-slice with
// cap insets. While it ignores content adaptation (the default; nine-slice
// stops ignoring) its size is the bar's.
//
// Percent (0..100, default 0): the ball sits at percent ÷ 100 × the bar
// length (the widget's width) from the left edge, at mid-height. A touch
// that begins on the slider, and every move of it, sets the percent from
// the touch's x in the slider's space (clamped to the bar) and tells the
// slider family (SLIDER_PERCENTCHANGED) when the percent changed; the touch
// family and the click are sent as for any widget. Main thread only.
#include <cstdint>
#include <string>

#include "engine/gui/ImageViewTextures.h"
#include "engine/gui/Widget.h"

namespace engine {

typedef void (CCObject::*SEL_SlidPercentChangedEvent)(CCObject* sender, SliderEventType type);
#define sliderpercentchangedselector(_SELECTOR) static_cast<engine::SEL_SlidPercentChangedEvent>(&_SELECTOR)

class Slider : public Widget, public WidgetTextureClient {
public:
    Slider();
    ~Slider() override;

    // Autoreleased.
    static Slider* create();
    bool init() override;

    void loadBarTexture(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadProgressBarTexture(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                              TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadSlidBallTextureNormal(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadSlidBallTexturePressed(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void loadSlidBallTextureDisabled(const std::string& file, TextureResType type = UI_TEX_TYPE_LOCAL);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }
    void setCapInsets(const CCRect& capInsets);  // both bars
    void setCapInsetsBarRenderer(const CCRect& capInsets);
    void setCapInsetProgressBarRenderer(const CCRect& capInsets);
    const CCRect& getCapInsetsBarRenderer() const { return m_capInsetsBar; }
    const CCRect& getCapInsetsProgressBarRenderer() const { return m_capInsetsProgressBar; }

    // Clamped to 0..100; tells nobody.
    void setPercent(int percent);
    int getPercent() const { return m_percent; }
    // The percent for an x in the slider's space (0 at its left edge).
    int getPercentWithBallPos(float x) const;

    // ---- the slider family (one native listener or one script handler)
    void addEventListenerSlider(CCObject* target, SEL_SlidPercentChangedEvent selector);
    // The slider owns the handler; it is called with (slider, event type).
    void addEventListenerSliderScript(int handler);

    // The bar, progress bar and ball nodes are made on first use (a slider
    // that never gets an image keeps none); asking for one makes them.
    CCNode* getBarRenderer() const { return sliderRenderers(), m_barRenderer; }
    CCNode* getProgressBarRenderer() const { return sliderRenderers(), m_progressBarRenderer; }
    CCNode* getSlidBallNormalRenderer() const { return sliderRenderers(), m_ballNormalRenderer; }
    CCNode* getSlidBallPressedRenderer() const { return sliderRenderers(), m_ballPressedRenderer; }
    CCNode* getSlidBallDisabledRenderer() const { return sliderRenderers(), m_ballDisabledRenderer; }

    std::string getDescription() const override { return "Slider"; }
    const char* getScriptTypeName() const override { return "Slider"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override { return sliderRenderers(), m_barRenderer; }
    CCSize getVirtualRendererSize() const override { return m_barTextureSize; }
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    bool onTouchBegan(CCTouch* touch, CCEvent* event) override;
    void onTouchMoved(CCTouch* touch, CCEvent* event) override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void rendererTextureArrived(CCNode* renderer) override;

protected:
    void percentFromTouch(CCTouch* touch);
    void layoutSlider();
    void showBallState();
    void percentChangedEvent();

    CCNode* m_barRenderer = nullptr;  // renderer nodes (null until made)
    CCNode* m_progressBarRenderer = nullptr;
    CCNode* m_ballNormalRenderer = nullptr;
    CCNode* m_ballPressedRenderer = nullptr;
    CCNode* m_ballDisabledRenderer = nullptr;
    std::string m_barFile, m_progressBarFile, m_ballNormalFile, m_ballPressedFile, m_ballDisabledFile;
    TextureResType m_barType = UI_TEX_TYPE_LOCAL, m_progressBarType = UI_TEX_TYPE_LOCAL;
    TextureResType m_ballNormalType = UI_TEX_TYPE_LOCAL, m_ballPressedType = UI_TEX_TYPE_LOCAL,
                   m_ballDisabledType = UI_TEX_TYPE_LOCAL;
    CCSize m_barTextureSize, m_progressBarTextureSize;
    CCRect m_progressBarTextureRect;  // the plain progress bar's whole rect
    bool m_progressBarTextureRotated = false;
    bool m_scale9Enabled = false;
    bool m_prevIgnoreSize = true;
    CCRect m_capInsetsBar, m_capInsetsProgressBar;
    int m_percent = 0;

    CCObject* m_sliderListener = nullptr;  // not retained
    SEL_SlidPercentChangedEvent m_sliderSelector = nullptr;
    int m_sliderScriptHandler = 0;

private:
    // Makes the five nodes (as initRenderer once made them, in the draw
    // order reserved then) and lays them out for the slider's state.
    void sliderRenderers() const {
        if (!m_barRenderer) const_cast<Slider*>(this)->makeSliderRenderers();
    }
    void makeSliderRenderers();

    uint64_t m_rendererArrival = 0;  // the nodes' reserved arrival stamps (five)
};

}  // namespace engine
