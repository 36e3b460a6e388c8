#include "engine/gui/Button.h"

#include "engine/base/CCLog.h"
#include "engine/label/CCLabelTTF.h"

namespace engine {

namespace {

const int kButtonImageZ = -2;
const int kButtonTitleZ = -1;

enum ButtonShownState { kButtonShowsNormal, kButtonShowsPressed, kButtonShowsDisabled };

}  // namespace

Button::Button() = default;
Button::~Button() = default;

Button* Button::create() {
    Button* b = new Button();
    return autoreleasedIf(b, b->init());
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* b = create();
    if (b) b->loadTextures(normal, pressed, disabled, type);
    return b;
}

bool Button::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void Button::initRenderer() {
    m_normalRenderer = widgetCreateImageRenderer(false);
    m_pressedRenderer = widgetCreateImageRenderer(false);
    m_disabledRenderer = widgetCreateImageRenderer(false);
    m_titleRenderer = CCLabelTTF::create();
    addRendererNode(m_normalRenderer, kButtonImageZ);
    addRendererNode(m_pressedRenderer, kButtonImageZ);
    addRendererNode(m_disabledRenderer, kButtonImageZ);
    addRendererNode(m_titleRenderer, kButtonTitleZ);
    m_pressedRenderer->setVisible(false);
    m_disabledRenderer->setVisible(false);
}

// ---- images

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType type) {
    if (normal.empty()) return;
    m_normalFile = normal;
    m_normalType = type;
    widgetLoadRendererTexture(m_normalRenderer, normal, type, m_capInsetsNormal);
    m_normalTextureSize = widgetImageRendererSize(m_normalRenderer);
    updateContentSizeWithTextureSize(m_normalTextureSize);
    showState();
}

void Button::loadTexturePressed(const std::string& pressed, TextureResType type) {
    if (pressed.empty()) return;
    m_pressedFile = pressed;
    m_pressedType = type;
    widgetLoadRendererTexture(m_pressedRenderer, pressed, type, m_capInsetsPressed);
    m_pressedTextureSize = widgetImageRendererSize(m_pressedRenderer);
    fitRenderers();
    showState();
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType type) {
    if (disabled.empty()) return;
    m_disabledFile = disabled;
    m_disabledType = type;
    widgetLoadRendererTexture(m_disabledRenderer, disabled, type, m_capInsetsDisabled);
    m_disabledTextureSize = widgetImageRendererSize(m_disabledRenderer);
    fitRenderers();
    showState();
}

void Button::rendererTextureArrived(CCNode* renderer) {
    if (renderer == m_normalRenderer) {
        widgetSetRendererCapInsets(renderer, m_capInsetsNormal);
        m_normalTextureSize = widgetImageRendererSize(renderer);
        updateContentSizeWithTextureSize(m_normalTextureSize);
    } else if (renderer == m_pressedRenderer) {
        widgetSetRendererCapInsets(renderer, m_capInsetsPressed);
        m_pressedTextureSize = widgetImageRendererSize(renderer);
    } else if (renderer == m_disabledRenderer) {
        widgetSetRendererCapInsets(renderer, m_capInsetsDisabled);
        m_disabledTextureSize = widgetImageRendererSize(renderer);
    } else {
        return;
    }
    fitRenderers();
    showState();
}

CCNode* Button::replaceRenderer(CCNode* old) {
    CCNode* fresh = widgetCreateImageRenderer(m_scale9Enabled);
    if (old) removeRendererNode(old, true);
    addRendererNode(fresh, kButtonImageZ);
    return fresh;
}

void Button::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    m_scale9Enabled = enabled;
    m_normalRenderer = replaceRenderer(m_normalRenderer);
    m_pressedRenderer = replaceRenderer(m_pressedRenderer);
    m_disabledRenderer = replaceRenderer(m_disabledRenderer);
    m_normalTextureSize = m_pressedTextureSize = m_disabledTextureSize = CCSize();
    if (!m_normalFile.empty()) {
        widgetLoadRendererTexture(m_normalRenderer, m_normalFile, m_normalType, m_capInsetsNormal);
        m_normalTextureSize = widgetImageRendererSize(m_normalRenderer);
    }
    if (!m_pressedFile.empty()) {
        widgetLoadRendererTexture(m_pressedRenderer, m_pressedFile, m_pressedType, m_capInsetsPressed);
        m_pressedTextureSize = widgetImageRendererSize(m_pressedRenderer);
    }
    if (!m_disabledFile.empty()) {
        widgetLoadRendererTexture(m_disabledRenderer, m_disabledFile, m_disabledType, m_capInsetsDisabled);
        m_disabledTextureSize = widgetImageRendererSize(m_disabledRenderer);
    }
    scale9SwitchedIgnoreSize(enabled, &m_prevIgnoreSize);
    updateContentSizeWithTextureSize(m_normalTextureSize);
    showState();
}

void Button::ignoreContentAdaptWithSize(bool ignore) {
    scale9IgnoreContentAdaptWithSize(m_scale9Enabled, ignore, &m_prevIgnoreSize);
}

void Button::setCapInsets(const CCRect& capInsets) {
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

void Button::setCapInsetsNormalRenderer(const CCRect& capInsets) {
    m_capInsetsNormal = capInsets;
    widgetSetRendererCapInsets(m_normalRenderer, capInsets);
}

void Button::setCapInsetsPressedRenderer(const CCRect& capInsets) {
    m_capInsetsPressed = capInsets;
    widgetSetRendererCapInsets(m_pressedRenderer, capInsets);
}

void Button::setCapInsetsDisabledRenderer(const CCRect& capInsets) {
    m_capInsetsDisabled = capInsets;
    widgetSetRendererCapInsets(m_disabledRenderer, capInsets);
}

void Button::setPressedActionEnabled(bool enabled) {
    m_pressedActionEnabled = enabled;
    showState();
}

// ---- geometry and states

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    fitRenderers();
    showState();
}

void Button::fitRenderers() {
    const CCSize& size = getContentSize();
    bool empty = size.width <= 0 || size.height <= 0;
    // Every image covers the button; the normal one at its natural size
    // while the button ignores content adaptation.
    widgetFitImageRenderer(m_normalRenderer, empty || (m_ignoreSize && !m_scale9Enabled), size);
    widgetFitImageRenderer(m_pressedRenderer, empty, size);
    widgetFitImageRenderer(m_disabledRenderer, empty, size);
    if (m_titleRenderer) m_titleRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

void Button::showState() {
    if (!m_normalRenderer) return;
    int state = kButtonShowsNormal;
    if (!m_enabled || !m_bright) state = kButtonShowsDisabled;
    else if (m_brightStyle == BRIGHT_HIGHLIGHT) state = kButtonShowsPressed;
    bool hasPressed = !m_pressedFile.empty();
    bool hasDisabled = !m_disabledFile.empty();
    CCNode* shown = m_normalRenderer;
    if (state == kButtonShowsPressed && hasPressed) shown = m_pressedRenderer;
    if (state == kButtonShowsDisabled && hasDisabled) shown = m_disabledRenderer;
    fitRenderers();
    m_normalRenderer->setVisible(shown == m_normalRenderer);
    m_pressedRenderer->setVisible(shown == m_pressedRenderer);
    m_disabledRenderer->setVisible(shown == m_disabledRenderer);
    float zoom = (state == kButtonShowsPressed && m_pressedActionEnabled) ? kPressedZoom : 1.0f;
    if (zoom != 1.0f) {
        shown->setScaleX(shown->getScaleX() * zoom);
        shown->setScaleY(shown->getScaleY() * zoom);
    }
    if (m_titleRenderer) m_titleRenderer->setScale(zoom);
}

void Button::onPressStateChangedToNormal() { showState(); }
void Button::onPressStateChangedToPressed() { showState(); }
void Button::onPressStateChangedToDisabled() { showState(); }

// ---- title

void Button::setTitleText(const std::string& text) { m_titleRenderer->setString(text.c_str()); }
std::string Button::getTitleText() const { return m_titleRenderer->getString(); }
void Button::setTitleColor(const ccColor3B& color) { m_titleRenderer->setColor(color); }
const ccColor3B& Button::getTitleColor() const { return m_titleRenderer->getColor(); }
void Button::setTitleFontSize(float size) { m_titleRenderer->setFontSize(size); }
float Button::getTitleFontSize() const { return m_titleRenderer->getFontSize(); }
void Button::setTitleFontName(const char* fontName) { m_titleRenderer->setFontName(fontName ? fontName : ""); }
const char* Button::getTitleFontName() const { return m_titleRenderer->getFontName(); }

// ---- cool-down

void Button::setCoolTime(float seconds) { m_coolTime = seconds > 0 ? seconds : 0; }

void Button::startCooling() {
    m_cooling = true;
    unschedule(VORN_SCHEDULE(Button::coolFinished));
    scheduleOnce(VORN_SCHEDULE(Button::coolFinished), m_coolTime);
}

void Button::coolFinished(float) {
    m_cooling = false;
    log("============coolFinishd=============");
}

// ---- cloning

Widget* Button::createCloneInstance() { return Button::create(); }

void Button::copySpecialProperties(Widget* model) {
    Button* other = dynamic_cast<Button*>(model);
    if (!other) return;
    m_prevIgnoreSize = other->m_prevIgnoreSize;
    setCapInsetsNormalRenderer(other->m_capInsetsNormal);
    setCapInsetsPressedRenderer(other->m_capInsetsPressed);
    setCapInsetsDisabledRenderer(other->m_capInsetsDisabled);
    setScale9Enabled(other->m_scale9Enabled);
    loadTextureNormal(other->m_normalFile, other->m_normalType);
    loadTexturePressed(other->m_pressedFile, other->m_pressedType);
    loadTextureDisabled(other->m_disabledFile, other->m_disabledType);
    setTitleText(other->getTitleText());
    setTitleFontName(other->getTitleFontName());
    setTitleFontSize(other->getTitleFontSize());
    setTitleColor(other->getTitleColor());
    setPressedActionEnabled(other->m_pressedActionEnabled);
    setCoolTime(other->m_coolTime);
}

}  // namespace engine
