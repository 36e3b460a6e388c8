/*
 * A slider widget that shows a value from 0 to 100 as a ball on a bar, with a progress image
 * filling the bar up to the ball. Touches are turned into a percent from their x position; a
 * changed percent is stored, the nodes are laid out again, and then one listener, native or
 * script, is told. The five image nodes are made together when first needed, and image names, cap
 * insets and percent are kept in members so that nodes can be built or replaced later. Size
 * changes, image loads and percent changes lead back to the same layout routine, which derives
 * every position from the content size and the percent.
 */
#include "engine/gui/Slider.h"

#include "engine/base/CCTypeCast.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
// All three are below zero, so children added at z order 0 draw over the slider's own images. The
// three ball nodes share one value, and their order of arrival settles the order among them.
const int kSliderBarZ = -3;
const int kSliderProgressZ = -2;
const int kSliderBallZ = -1;
}  // namespace

Slider::Slider() = default;

Slider::~Slider() { releaseScriptHandler(m_sliderScriptHandler); }

Slider* Slider::create() {
    Slider* s = new Slider();
    return autoreleasedIf(s, s->init());
}

bool Slider::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void Slider::initRenderer() {
    // Made on first use; their places in the drawing order are taken now.
    m_rendererArrival = CCNode::takeOrderOfArrival();
    // Together with the value taken above this reserves five places, one per node.
    // makeSliderRenderers numbers its nodes from the first value plus 0 to plus 4, so a change in
    // the node count must be made in both places.
    for (int i = 1; i < 5; ++i) CCNode::takeOrderOfArrival();
}

void Slider::makeSliderRenderers() {
    // The bar node stands for all five: they are created in one go, so if it exists the rest do
    // too. layoutSlider relies on the same rule.
    if (m_barRenderer) return;
    m_barRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    m_progressBarRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    // With the anchor on the left edge the progress image grows rightwards from x = 0 as the
    // percent rises.
    m_progressBarRenderer->setAnchorPoint(CCPoint(0.0f, 0.5f));
    m_ballNormalRenderer = widgetCreateImageRenderer(false);
    m_ballPressedRenderer = widgetCreateImageRenderer(false);
    m_ballDisabledRenderer = widgetCreateImageRenderer(false);
    CCNode* nodes[] = {m_barRenderer, m_progressBarRenderer, m_ballNormalRenderer, m_ballPressedRenderer,
                       m_ballDisabledRenderer};
    const int zs[] = {kSliderBarZ, kSliderProgressZ, kSliderBallZ, kSliderBallZ, kSliderBallZ};
    for (int i = 0; i < 5; ++i) {
        addRendererNode(nodes[i], zs[i]);
        nodes[i]->setOrderOfArrival(m_rendererArrival + static_cast<uint64_t>(i));
    }
    m_ballPressedRenderer->setVisible(false);
    m_ballDisabledRenderer->setVisible(false);
    layoutSlider();
}

// ---- images

void Slider::loadBarTexture(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    sliderRenderers();
    m_barFile = file;
    m_barType = type;
    widgetLoadRendererTexture(m_barRenderer, file, type, m_capInsetsBar);
    m_barTextureSize = widgetImageRendererSize(m_barRenderer);
    updateContentSizeWithTextureSize(m_barTextureSize);
}

void Slider::loadProgressBarTexture(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    sliderRenderers();
    m_progressBarFile = file;
    m_progressBarType = type;
    widgetLoadRendererTexture(m_progressBarRenderer, file, type, m_capInsetsProgressBar);
    rendererTextureArrived(m_progressBarRenderer);
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled, TextureResType type) {
    // An empty name leaves that ball's current image as it is, so a caller can replace just one or
    // two of the three.
    loadSlidBallTextureNormal(normal, type);
    loadSlidBallTexturePressed(pressed, type);
    loadSlidBallTextureDisabled(disabled, type);
}

void Slider::loadSlidBallTextureNormal(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    sliderRenderers();
    m_ballNormalFile = file;
    m_ballNormalType = type;
    widgetLoadRendererTexture(m_ballNormalRenderer, file, type);
    layoutSlider();
}

void Slider::loadSlidBallTexturePressed(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    sliderRenderers();
    m_ballPressedFile = file;
    m_ballPressedType = type;
    widgetLoadRendererTexture(m_ballPressedRenderer, file, type);
    layoutSlider();
}

void Slider::loadSlidBallTextureDisabled(const std::string& file, TextureResType type) {
    if (file.empty()) return;
    sliderRenderers();
    m_ballDisabledFile = file;
    m_ballDisabledType = type;
    widgetLoadRendererTexture(m_ballDisabledRenderer, file, type);
    layoutSlider();
}

void Slider::rendererTextureArrived(CCNode* renderer) {
    if (renderer == m_barRenderer) {
        widgetSetRendererCapInsets(renderer, m_capInsetsBar);
        m_barTextureSize = widgetImageRendererSize(renderer);
        updateContentSizeWithTextureSize(m_barTextureSize);
        return;
    }
    if (renderer == m_progressBarRenderer) {
        widgetSetRendererCapInsets(renderer, m_capInsetsProgressBar);
        // Size and rectangle are recorded while the sprite still shows its whole image.
        // layoutSlider below narrows the sprite, so reading them after it would take the cropped
        // part for the full image.
        m_progressBarTextureSize = widgetImageRendererSize(renderer);
        if (auto* sprite = cachedCast<CCSprite>(renderer)) {
            m_progressBarTextureRect = sprite->getTextureRect();
            m_progressBarTextureRotated = sprite->isTextureRectRotated();
        }
    }
    layoutSlider();
}

void Slider::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // The nodes must exist before they can be swapped. Only the bar and the progress image are
    // replaced; the balls never use the nine-part form.
    sliderRenderers();
    m_scale9Enabled = enabled;
    removeRendererNode(m_barRenderer, true);
    removeRendererNode(m_progressBarRenderer, true);
    m_barRenderer = widgetCreateImageRenderer(enabled);
    m_progressBarRenderer = widgetCreateImageRenderer(enabled);
    m_progressBarRenderer->setAnchorPoint(CCPoint(0.0f, 0.5f));
    addRendererNode(m_barRenderer, kSliderBarZ);
    addRendererNode(m_progressBarRenderer, kSliderProgressZ);
    // The measurements belong to the removed nodes. While the progress size is zero layoutSlider
    // leaves a plain progress sprite alone, which also covers a slider that has no progress image
    // to reload.
    m_barTextureSize = m_progressBarTextureSize = CCSize();
    m_progressBarTextureRect = CCRect();
    m_progressBarTextureRotated = false;
    scale9SwitchedIgnoreSize(enabled, &m_prevIgnoreSize);
    std::string bar = m_barFile, progress = m_progressBarFile;
    loadBarTexture(bar, m_barType);
    loadProgressBarTexture(progress, m_progressBarType);
    layoutSlider();
}

void Slider::ignoreContentAdaptWithSize(bool ignore) {
    scale9IgnoreContentAdaptWithSize(m_scale9Enabled, ignore, &m_prevIgnoreSize);
}

void Slider::setCapInsets(const CCRect& capInsets) {
    setCapInsetsBarRenderer(capInsets);
    setCapInsetProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const CCRect& capInsets) {
    // The insets are kept even when there is no node yet; loadBarTexture passes them on when an
    // image is loaded.
    m_capInsetsBar = capInsets;
    if (m_barRenderer) widgetSetRendererCapInsets(m_barRenderer, capInsets);
}

void Slider::setCapInsetProgressBarRenderer(const CCRect& capInsets) {
    m_capInsetsProgressBar = capInsets;
    if (m_progressBarRenderer) widgetSetRendererCapInsets(m_progressBarRenderer, capInsets);
}

// ---- geometry

void Slider::onSizeChanged() {
    Widget::onSizeChanged();
    layoutSlider();
}

void Slider::layoutSlider() {
    if (!m_barRenderer) return;
    const CCSize& size = getContentSize();
    widgetFitImageRenderer(m_barRenderer, (m_ignoreSize && !m_scale9Enabled) || size.width <= 0, size);
    float done = static_cast<float>(m_percent) / 100.0f;
    float ballX = size.width * done;
    // A nine-part progress image is resized to the filled width, while a plain sprite is cropped,
    // so its picture is uncovered rather than squeezed.
    if (auto* nine = cachedCast<CCScale9Sprite>(m_progressBarRenderer)) {
        nine->setScale(1);
        nine->setPreferredSize(CCSize(ballX, size.height));
    } else if (auto* sprite = cachedCast<CCSprite>(m_progressBarRenderer)) {
        if (sprite->getTexture() && m_progressBarTextureSize.width > 0 && m_progressBarTextureSize.height > 0) {
            CCRect rect = m_progressBarTextureRect;
            // The crop is in texture units and the scale uses the full texture width. With a 200
            // point slider, a 100 point texture and 25 percent, the rectangle is 25 wide and the
            // scale is 2, so 50 points are covered, which is where the ball stands.
            rect.size.width = m_progressBarTextureSize.width * done;
            sprite->setTextureRect(rect, m_progressBarTextureRotated, rect.size);
            sprite->setScaleX(size.width / m_progressBarTextureSize.width);
            sprite->setScaleY(size.height / m_progressBarTextureSize.height);
        }
    }
    m_progressBarRenderer->setPosition(CCPoint(0.0f, size.height * 0.5f));
    CCPoint ball(ballX, size.height * 0.5f);
    m_ballNormalRenderer->setPosition(ball);
    m_ballPressedRenderer->setPosition(ball);
    m_ballDisabledRenderer->setPosition(ball);
    showBallState();
}

void Slider::showBallState() {
    // State changes can come before the nodes are made; layoutSlider calls this again once they
    // exist.
    if (!m_ballNormalRenderer) return;
    bool disabled = !m_enabled || !m_bright;
    bool pressed = !disabled && m_brightStyle == BRIGHT_HIGHLIGHT;
    // Disabled wins over pressed, and a state without an image of its own falls back to the normal
    // ball, so exactly one ball is visible.
    bool showPressed = pressed && !m_ballPressedFile.empty();
    bool showDisabled = disabled && !m_ballDisabledFile.empty();
    m_ballNormalRenderer->setVisible(!showPressed && !showDisabled);
    m_ballPressedRenderer->setVisible(showPressed);
    m_ballDisabledRenderer->setVisible(showDisabled);
}

void Slider::onPressStateChangedToNormal() { showBallState(); }
void Slider::onPressStateChangedToPressed() { showBallState(); }
void Slider::onPressStateChangedToDisabled() { showBallState(); }

// ---- percent

void Slider::setPercent(int percent) {
    // Out-of-range values are clamped: -5 becomes 0 and 150 becomes 100. No event is sent from
    // here, so setting the percent from code does not call the listener.
    m_percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    layoutSlider();
}

int Slider::getPercentWithBallPos(float x) const {
    float length = getContentSize().width;
    if (length <= 0) return 0;
    float p = x / length * 100.0f;
    // The negated test also catches NaN, for which every comparison is false and whose conversion
    // to int would be undefined.
    if (!(p > 0)) return 0;  // also NaN
    if (p >= 100) return 100;
    // The fraction is dropped: on a 200 point slider x = 51 gives 25.5 and so 25, and 100 is
    // reached only at the right end.
    return static_cast<int>(p);
}

void Slider::percentFromTouch(CCTouch* touch) {
    if (!touch) return;
    CCPoint local = convertToNodeSpace(touch->getLocation());
    int percent = getPercentWithBallPos(local.x);
    // Moves that stay within the same whole percent send nothing. When it does change, the value
    // is stored before the event, so a handler reads the new percent.
    if (percent == m_percent) return;
    setPercent(percent);
    percentChangedEvent();
}

bool Slider::onTouchBegan(CCTouch* touch, CCEvent* event) {
    // A handler run from here may drop the last outside reference to the slider. The extra
    // reference keeps it alive for the member accesses that follow, and autorelease gives it up
    // later rather than inside this call.
    retain();
    bool claimed = Widget::onTouchBegan(touch, event);
    if (claimed) percentFromTouch(touch);
    autorelease();
    return claimed;
}

void Slider::onTouchMoved(CCTouch* touch, CCEvent* event) {
    retain();
    Widget::onTouchMoved(touch, event);
    percentFromTouch(touch);
    autorelease();
}

void Slider::addEventListenerSlider(CCObject* target, SEL_SlidPercentChangedEvent selector) {
    // Native and script listeners replace each other, so a registration of one form clears the
    // other. A null target also clears the selector, which leaves nothing to call.
    releaseScriptHandler(m_sliderScriptHandler);
    m_sliderListener = target;
    m_sliderSelector = target ? selector : nullptr;
}

void Slider::addEventListenerSliderScript(int handler) {
    releaseScriptHandler(m_sliderScriptHandler);
    m_sliderListener = nullptr;
    m_sliderSelector = nullptr;
    m_sliderScriptHandler = handler;
}

void Slider::percentChangedEvent() {
    if (m_sliderListener && m_sliderSelector) {
        retain();
        (m_sliderListener->*m_sliderSelector)(this, SLIDER_PERCENTCHANGED);
        autorelease();
    } else if (m_sliderScriptHandler) {
        invokeWidgetScript(m_sliderScriptHandler, {ScriptArg::Int(SLIDER_PERCENTCHANGED)});
    }
}

// ---- cloning

Widget* Slider::createCloneInstance() { return Slider::create(); }

void Slider::copySpecialProperties(Widget* model) {
    Slider* other = dynamic_cast<Slider*>(model);
    if (!other) return;
    // The order matters: insets come before the images that use them, and the scale-9 switch comes
    // before the loads because it replaces the bar nodes. The percent is set last, over the
    // finished images, and sends no event.
    m_prevIgnoreSize = other->m_prevIgnoreSize;
    setCapInsetsBarRenderer(other->m_capInsetsBar);
    setCapInsetProgressBarRenderer(other->m_capInsetsProgressBar);
    setScale9Enabled(other->m_scale9Enabled);
    loadBarTexture(other->m_barFile, other->m_barType);
    loadProgressBarTexture(other->m_progressBarFile, other->m_progressBarType);
    loadSlidBallTextureNormal(other->m_ballNormalFile, other->m_ballNormalType);
    loadSlidBallTexturePressed(other->m_ballPressedFile, other->m_ballPressedType);
    loadSlidBallTextureDisabled(other->m_ballDisabledFile, other->m_ballDisabledType);
    setPercent(other->m_percent);
}

}  // namespace engine
