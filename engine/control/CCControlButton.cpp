/*
 * Keeps a title, a title colour and a background per control state in maps and copies the entries
 * of the current state onto one label and one shown sprite. The setters store their value and then
 * call needsLayout(), which picks the entries, swaps the background child and sizes everything.
 * The touch handlers form a small state machine on m_pushed and m_inside: a claimed touch sets
 * both, moves update m_inside, and an end, a cancel or leaving the scene clears m_pushed.
 */
#include "engine/control/CCControlButton.h"

#include <algorithm>

#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"

namespace engine {

CCControlButton::~CCControlButton() {
    // Each map entry holds one reference of its own, whether or not its sprite is the child now
    // shown. A sprite set for two states is therefore released twice here, matching its two
    // retains.
    for (auto& b : m_backgrounds) b.second->release();
}

CCControlButton* CCControlButton::create() { return create(nullptr, nullptr); }

CCControlButton* CCControlButton::create(const char* title, const char* fontName, float fontSize) {
    CCLabelTTF* label = CCLabelTTF::create(title ? title : "", fontName ? fontName : "", fontSize);
    return label ? create(label, nullptr) : nullptr;
}

CCControlButton* CCControlButton::create(CCLabelTTF* title, CCScale9Sprite* background) {
    CCControlButton* b = new CCControlButton();
    return autoreleasedIf(b, b->initWithLabelAndBackgroundSprite(title, background));
}

bool CCControlButton::initWithLabelAndBackgroundSprite(CCLabelTTF* title, CCScale9Sprite* background) {
    if (!CCControl::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    ignoreAnchorPointForPosition(false);
    m_titleLabel = title ? title : CCLabelTTF::create("", "", 12);
    if (!m_titleLabel) return false;
    addChild(m_titleLabel, 1);
    // The label's own text and colour become the normal entries, because needsLayout() writes the
    // map values back to the label and would otherwise replace them with an empty text and white.
    m_titles[CCControlStateNormal] = m_titleLabel->getString();
    m_titleColors[CCControlStateNormal] = m_titleLabel->getColor();
    if (background) setBackgroundSpriteForState(background, CCControlStateNormal);
    needsLayout();
    return true;
}

void CCControlButton::setTitleForState(const char* title, CCControlState state) {
    m_titles[state] = title ? title : "";
    needsLayout();
}

// Only a missing entry falls back to normal. A title set to null is stored as an empty string, so
// that state shows no text.
std::string CCControlButton::getTitleForState(CCControlState state) const {
    auto it = m_titles.find(state);
    if (it == m_titles.end()) it = m_titles.find(CCControlStateNormal);
    return it == m_titles.end() ? std::string() : it->second;
}

std::string CCControlButton::getCurrentTitle() const { return getTitleForState(getState()); }

void CCControlButton::setTitleColorForState(const ccColor3B& color, CCControlState state) {
    m_titleColors[state] = color;
    needsLayout();
}

ccColor3B CCControlButton::getTitleColorForState(CCControlState state) const {
    auto it = m_titleColors.find(state);
    if (it == m_titleColors.end()) it = m_titleColors.find(CCControlStateNormal);
    return it == m_titleColors.end() ? ccWHITE : it->second;
}

void CCControlButton::setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state) {
    auto it = m_backgrounds.find(state);
    CCScale9Sprite* old = it == m_backgrounds.end() ? nullptr : it->second;
    if (old == sprite) return;
    // The new sprite is retained before the old one is released, since dropping the old one could
    // also drop the last reference to the new.
    if (sprite) sprite->retain();
    if (old) {
        // The shown sprite must leave the children and m_background before its map reference goes,
        // or needsLayout() would later compare with and remove a stale pointer. If another state
        // still uses it, needsLayout() adds it again when that state is shown.
        if (old == m_background) {
            removeChild(old, true);
            m_background = nullptr;
        }
        old->release();
    }
    if (sprite) m_backgrounds[state] = sprite;
    else m_backgrounds.erase(state);
    needsLayout();
}

CCScale9Sprite* CCControlButton::getBackgroundSpriteForState(CCControlState state) const {
    auto it = m_backgrounds.find(state);
    if (it == m_backgrounds.end()) it = m_backgrounds.find(CCControlStateNormal);
    return it == m_backgrounds.end() ? nullptr : it->second;
}

void CCControlButton::setTitleFontSize(float size) {
    if (m_titleLabel) m_titleLabel->setFontSize(size);
    needsLayout();
}

float CCControlButton::getTitleFontSize() const { return m_titleLabel ? m_titleLabel->getFontSize() : 0; }

void CCControlButton::setTitleFontName(const char* name) {
    if (m_titleLabel) m_titleLabel->setFontName(name ? name : "");
    needsLayout();
}

void CCControlButton::setPreferredSize(const CCSize& size) {
    m_preferredSize = size;
    needsLayout();
}

void CCControlButton::setMargins(float marginH, float marginV) {
    m_marginH = marginH;
    m_marginV = marginV;
    needsLayout();
}

void CCControlButton::needsLayout() {
    // Until init has made the label, setters only store their values. The flag stops a second pass
    // when a call below leads back here.
    if (!m_titleLabel || m_layingOut) return;
    m_layingOut = true;
    CCControlState state = getState();
    std::string title = getTitleForState(state);
    if (title != m_titleLabel->getString()) m_titleLabel->setString(title.c_str());
    m_titleLabel->setColor(getTitleColorForState(state));
    CCScale9Sprite* bg = getBackgroundSpriteForState(state);
    if (bg != m_background) {
        // Removed without cleanup: the sprite is still held by m_backgrounds and comes back when
        // its state does.
        if (m_background) removeChild(m_background, false);
        m_background = bg;
        if (m_background) addChild(m_background, 0);
    }
    // Measured after the text is set, so the size fits the current title. With margins 12 and 2, a
    // 100 x 20 title needs 124 x 24; a preferred size of 80 x 40 then gives 124 x 40.
    CCSize t = m_titleLabel->getContentSize();
    CCSize size(std::max(m_preferredSize.width, t.width + 2 * m_marginH),
                std::max(m_preferredSize.height, t.height + 2 * m_marginV));
    setContentSize(size);
    m_titleLabel->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_titleLabel->setPosition(CCPoint(size.width / 2, size.height / 2));
    if (m_background) {
        m_background->setAnchorPoint(CCPoint(0.5f, 0.5f));
        m_background->setPreferredSize(size);
        m_background->setPosition(CCPoint(size.width / 2, size.height / 2));
    }
    m_layingOut = false;
}

bool CCControlButton::ccTouchBegan(CCTouch* touch, CCEvent*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents()) return false;
    m_pushed = true;
    // Starting as inside makes a first move within the button report drag-inside rather than
    // drag-enter.
    m_inside = true;
    setHighlighted(true);
    sendActionsForControlEvents(CCControlEventTouchDown);
    return true;
}

void CCControlButton::ccTouchMoved(CCTouch* touch, CCEvent*) {
    if (!m_pushed || !isEnabled()) return;
    bool inside = isTouchInside(touch);
    CCControlEvent event;
    // The previous move decides the event: leaving the button sends drag-exit once, and further
    // moves outside send drag-outside until the touch returns.
    if (inside != m_inside) event = inside ? CCControlEventTouchDragEnter : CCControlEventTouchDragExit;
    else event = inside ? CCControlEventTouchDragInside : CCControlEventTouchDragOutside;
    m_inside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(event);
}

void CCControlButton::ccTouchEnded(CCTouch* touch, CCEvent*) {
    if (!m_pushed) return;
    // Cleared before the event goes out, so a handler asking isPushed() already gets false.
    m_pushed = false;
    setHighlighted(false);
    sendActionsForControlEvents(isTouchInside(touch) ? CCControlEventTouchUpInside : CCControlEventTouchUpOutside);
}

void CCControlButton::ccTouchCancelled(CCTouch*, CCEvent*) {
    if (!m_pushed) return;
    m_pushed = false;
    setHighlighted(false);
    sendActionsForControlEvents(CCControlEventTouchCancel);
}

void CCControlButton::onExit() {
    // With m_pushed cleared, an end or cancel that arrives after the exit sends no event.
    m_pushed = false;
    m_highlighted = false;
    CCControl::onExit();
}

}  // namespace engine
