/*
 * Shows an image cut to a percent of its length. Loading an image, switching the nine-slice mode,
 * turning the direction and resizing the widget all end in barRendererScaleChangedWithSize, which
 * works out the total length, fits the node and then cuts it through setPercent and
 * applyBarPercent. The size and rect of the whole image are kept beside the node, because a plain
 * sprite itself carries the cut rect.
 */
#include "engine/gui/LoadingBar.h"

#include "engine/base/CCTypeCast.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
const int kLoadingBarRendererZ = -1;
}

LoadingBar::LoadingBar() = default;
LoadingBar::~LoadingBar() = default;

LoadingBar* LoadingBar::create() {
    LoadingBar* b = new LoadingBar();
    return autoreleasedIf(b, b->init());
}

bool LoadingBar::init() {
    if (!Widget::init()) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void LoadingBar::initRenderer() {
    // Made on first use; its place in the drawing order is taken now.
    m_barArrival = CCNode::takeOrderOfArrival();
}

void LoadingBar::makeBarRenderer() {
    if (m_barRenderer) return;
    m_barRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    m_barRenderer->setAnchorPoint(CCPoint(0.0f, 0.5f));
    addRendererNode(m_barRenderer, kLoadingBarRendererZ);
    // Set after the node is added, so the stamp reserved in initRenderer replaces the order that
    // adding gave it; among siblings of equal z the bar then sorts as if made back then.
    m_barRenderer->setOrderOfArrival(m_barArrival);
    barRendererScaleChangedWithSize();
}

void LoadingBar::setDirection(int direction) {
    int d = direction == LoadingBarTypeRight ? LoadingBarTypeRight : LoadingBarTypeLeft;
    if (d == m_direction) return;
    m_direction = d;
    barRendererScaleChangedWithSize();
}

void LoadingBar::loadTexture(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    barRendererNode();
    // Kept so that setScale9Enabled can load the same image into a new node.
    m_textureFile = file;
    m_textureType = type;
    widgetLoadRendererTexture(m_barRenderer, file, type, m_capInsets);
    barTextureChanged();
}

void LoadingBar::rendererTextureArrived(CCNode* renderer) {
    // A late texture may belong to a node that setScale9Enabled has since replaced; it must not
    // change the current bar.
    if (renderer != m_barRenderer) return;
    widgetSetRendererCapInsets(renderer, m_capInsets);
    barTextureChanged();
}

// Needs a node that still shows its whole image: applyBarPercent narrows the sprite's rect, and
// reading it after that would take the cut part for the whole.
void LoadingBar::barTextureChanged() {
    m_barTextureSize = widgetImageRendererSize(m_barRenderer);
    if (auto* sprite = cachedCast<CCSprite>(m_barRenderer)) {
        m_barTextureRect = sprite->getTextureRect();
        m_barTextureRotated = sprite->isTextureRectRotated();
    }
    // Sizes the widget (content size) and runs onSizeChanged, which fits
    // the renderer and cuts it to the percent.
    updateContentSizeWithTextureSize(m_barTextureSize);
    barRendererScaleChangedWithSize();
}

void LoadingBar::setPercent(int percent) {
    int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    m_percent = p;
    // Without a length only the number is stored; barRendererScaleChangedWithSize calls this again
    // when the size changes.
    if (m_totalLength <= 0) return;
    applyBarPercent(static_cast<float>(p));
}

void LoadingBar::applyBarPercent(float v) {
    float res = v / 100.0f;
    if (auto* nine = cachedCast<CCScale9Sprite>(m_barRenderer)) {
        nine->setPreferredSize(CCSize(res * m_totalLength, getContentSize().height));
    } else if (auto* sprite = cachedCast<CCSprite>(m_barRenderer)) {
        if (!sprite->getTexture()) return;
        CCRect rect = m_barTextureRect;
        // Taken from the whole width, not from the sprite's present rect, so repeated cuts do not
        // add up: a 200 wide image at 50 percent is 100 wide however often this runs.
        rect.size.width = m_barTextureSize.width * res;
        sprite->setTextureRect(rect, m_barTextureRotated, rect.size);
    }
}

void LoadingBar::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // The old node must exist to be removed below, and it has to be made before the flag changes
    // its kind.
    barRendererNode();
    m_scale9Enabled = enabled;
    removeRendererNode(m_barRenderer, true);
    m_barRenderer = widgetCreateImageRenderer(enabled);
    addRendererNode(m_barRenderer, kLoadingBarRendererZ);
    m_barTextureSize = CCSize();
    m_barTextureRect = CCRect();
    m_barTextureRotated = false;
    if (!m_textureFile.empty()) widgetLoadRendererTexture(m_barRenderer, m_textureFile, m_textureType, m_capInsets);
    scale9SwitchedIgnoreSize(enabled, &m_prevIgnoreSize);
    barTextureChanged();
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
    scale9IgnoreContentAdaptWithSize(m_scale9Enabled, ignore, &m_prevIgnoreSize);
}

void LoadingBar::setCapInsets(const CCRect& capInsets) {
    m_capInsets = capInsets;
    if (m_barRenderer) widgetSetRendererCapInsets(m_barRenderer, capInsets);
}

CCPoint LoadingBar::barRendererPosition() const {
    const CCSize& size = getContentSize();
    if (m_direction == LoadingBarTypeRight) return CCPoint(size.width, size.height * 0.5f);
    return CCPoint(0.0f, size.height * 0.5f);
}

void LoadingBar::onSizeChanged() {
    Widget::onSizeChanged();
    barRendererScaleChangedWithSize();
}

void LoadingBar::barRendererScaleChangedWithSize() {
    const CCSize& size = getContentSize();
    // The total length follows the size with or without a bar node.
    m_totalLength = m_ignoreSize && !m_scale9Enabled ? m_barTextureSize.width : size.width;
    if (!m_barRenderer) return;  // the rest is the node's (made with it)
    if (m_ignoreSize && !m_scale9Enabled) {
        m_barRenderer->setScale(1);
    } else {
        if (m_scale9Enabled) {
            m_barRenderer->setScale(1);
        } else if (m_barTextureSize.width > 0 && m_barTextureSize.height > 0) {
            // A 100 × 20 image in a 200 × 40 widget gets scale 2; at 50 percent the rect is 50
            // wide and covers 100 points, half the widget.
            m_barRenderer->setScaleX(size.width / m_barTextureSize.width);
            m_barRenderer->setScaleY(size.height / m_barTextureSize.height);
        } else {
            m_barRenderer->setScale(1);
        }
    }
    bool right = m_direction == LoadingBarTypeRight;
    m_barRenderer->setAnchorPoint(right ? CCPoint(1.0f, 0.5f) : CCPoint(0.0f, 0.5f));
    // The cut keeps the left part of the image; flipped and anchored at the right edge, that part
    // fills from the right.
    if (auto* sprite = cachedCast<CCSprite>(m_barRenderer)) sprite->setFlipX(right);
    m_barRenderer->setPosition(barRendererPosition());
    setPercent(m_percent);
}

Widget* LoadingBar::createCloneInstance() { return LoadingBar::create(); }

void LoadingBar::copySpecialProperties(Widget* model) {
    LoadingBar* other = dynamic_cast<LoadingBar*>(model);
    if (!other) return;
    // The order matters: the insets and the nine-slice flag are in place before loadTexture uses
    // them, and the direction and percent then act on the loaded image.
    m_prevIgnoreSize = other->m_prevIgnoreSize;
    setCapInsets(other->m_capInsets);
    setScale9Enabled(other->m_scale9Enabled);
    loadTexture(other->m_textureFile, other->m_textureType);
    setDirection(other->m_direction);
    setPercent(other->m_percent);
}

}  // namespace engine
