#pragma once
// A push button control: a title label over a nine-slice background, each
// settable per state (normal, highlighted, disabled, selected; a state
// without its own falls back to normal). The button's size is the larger
// of its preferred size and the title's size plus the margins, and every
// background is stretched to it.
//
// Touches: began inside an enabled button whose ancestors are all visible
// claims the touch, highlights it and sends touch-down. Moves send
// drag-enter / drag-exit when crossing the edge and drag-inside /
// drag-outside otherwise (highlighted while inside). Ended sends
// touch-up-inside (inside) or touch-up-outside; cancelled sends
// touch-cancel. Each ends the highlight first.
#include <map>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/control/CCControl.h"

namespace engine {

class CCLabelTTF;
class CCScale9Sprite;

class CCControlButton : public CCControl {
public:
    ~CCControlButton() override;
    static CCControlButton* create();
    static CCControlButton* create(const char* title, const char* fontName, float fontSize);
    static CCControlButton* create(CCLabelTTF* title, CCScale9Sprite* background);
    bool initWithLabelAndBackgroundSprite(CCLabelTTF* title, CCScale9Sprite* background);

    void setTitleForState(const char* title, CCControlState state);
    std::string getTitleForState(CCControlState state) const;
    std::string getCurrentTitle() const;
    void setTitleColorForState(const ccColor3B& color, CCControlState state);
    ccColor3B getTitleColorForState(CCControlState state) const;
    void setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state);
    CCScale9Sprite* getBackgroundSpriteForState(CCControlState state) const;
    CCScale9Sprite* getBackgroundSprite() const { return m_background; }
    CCLabelTTF* getTitleLabel() const { return m_titleLabel; }
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const char* name);

    void setPreferredSize(const CCSize& size);
    CCSize getPreferredSize() const { return m_preferredSize; }
    void setMargins(float marginH, float marginV);
    bool isPushed() const { return m_pushed; }
    void setZoomOnTouchDown(bool zoom) { m_zoomOnTouchDown = zoom; }

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void onExit() override;

protected:
    void needsLayout() override;

private:
    CCLabelTTF* m_titleLabel = nullptr;     // a child
    CCScale9Sprite* m_background = nullptr;  // the shown background, a child
    std::map<CCControlState, std::string> m_titles;
    std::map<CCControlState, ccColor3B> m_titleColors;
    std::map<CCControlState, CCScale9Sprite*> m_backgrounds;  // retained
    CCSize m_preferredSize;
    float m_marginH = 12, m_marginV = 2;
    bool m_pushed = false;
    bool m_inside = false;
    bool m_zoomOnTouchDown = false;
    bool m_layingOut = false;
};

}  // namespace engine
