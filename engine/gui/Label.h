#pragma once
// Label: a widget showing a text label (CCLabelTTF): text, font name and
// size, a text area with alignments, an outline stroke (colour and width)
// and a touch zoom. While it ignores content adaptation (the default) its
// size is the text's; otherwise the text area is the widget's size. Its
// colour and opacity reach the text (cascading). Main thread only.
#include <string>

#include "engine/gui/Widget.h"
#include "engine/label/CCLabelTypes.h"

namespace engine {

class CCLabelTTF;

class Label : public Widget {
public:
    static constexpr float kTouchZoom = 1.1f;

    Label();
    ~Label() override;

    // Autoreleased.
    static Label* create();
    bool init() override;

    void setText(const std::string& text);
    const char* getStringValue() const;
    // Characters (UTF-8 decoded).
    int getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontName(const std::string& name);
    const char* getFontName() const;
    void setTextAreaSize(const CCSize& size);
    const CCSize& getTextAreaSize() const;
    void setTextHorizontalAlignment(CCTextAlignment alignment);
    CCTextAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(CCVerticalTextAlignment alignment);
    CCVerticalTextAlignment getTextVerticalAlignment() const;
    void enableStroke(const ccColor3B& color, float width);
    void disableStroke();
    bool isStrokeEnabled() const;
    // While pressed the text is drawn kTouchZoom times larger.
    void setTouchScaleChangeEnabled(bool enabled);
    bool isTouchScaleChangeEnabled() const { return m_touchScaleChangeEnabled; }
    CCLabelTTF* getLabelRenderer() const { return m_labelRenderer; }

    std::string getDescription() const override { return "Label"; }
    const char* getScriptTypeName() const override { return "Label"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override;
    CCSize getVirtualRendererSize() const override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

protected:
    void labelTextChanged();

    CCLabelTTF* m_labelRenderer = nullptr;  // renderer node
    bool m_touchScaleChangeEnabled = false;
};

}  // namespace engine
