/*
 * Keeps up to three image nodes and a title label in step with the button's size, press state and
 * nine-slice mode. Loaders, setters and press callbacks store their value and end in showState(),
 * which refits the nodes, shows one image and applies the press zoom. Nodes are made lazily, so
 * code that needs an image calls imageRenderers() first, and code that only adjusts one checks for
 * null. File names, types and cap insets are kept beside the nodes, so switching nine-slice can
 * rebuild the images from them. The cool-down runs separately, through the scheduler.
 */
#include "engine/gui/Button.h"

#include "engine/base/CCLog.h"
#include "engine/label/CCLabelTTF.h"

namespace engine {

namespace {

// The title sits one level above the images, and both are negative so that children added at z 0
// or higher are drawn over them.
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
    // With both cascades on, a tint or fade set on the button reaches its images and title.
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void Button::initRenderer() {
    // The images and the title are made on first use; their places in the
    // drawing order among the button's children are taken now, as if they
    // had been added here.
    m_imageArrival = CCNode::takeOrderOfArrival();
    // These two calls use up the stamps after m_imageArrival, which makeImageRenderers() gives to
    // the pressed and disabled images as m_imageArrival + 1 and + 2. Dropping one would make an
    // image share the title's stamp.
    CCNode::takeOrderOfArrival();
    CCNode::takeOrderOfArrival();
    m_titleArrival = CCNode::takeOrderOfArrival();
}

// The three images are always made together, so a null check on the normal one answers for all of
// them, here and in fitRenderers() and showState().
void Button::makeImageRenderers() {
    if (m_normalRenderer) return;
    m_normalRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    m_pressedRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    m_disabledRenderer = widgetCreateImageRenderer(m_scale9Enabled);
    CCNode* images[] = {m_normalRenderer, m_pressedRenderer, m_disabledRenderer};
    for (int i = 0; i < 3; ++i) {
        addRendererNode(images[i], kButtonImageZ);
        images[i]->setOrderOfArrival(m_imageArrival + static_cast<uint64_t>(i));
    }
    m_pressedRenderer->setVisible(false);
    m_disabledRenderer->setVisible(false);
    showState();
}

// A label made late has missed earlier layout passes, so it takes the present centre and zoom
// itself; later changes reach it through fitRenderers() and showState().
void Button::makeTitleLabel() {
    if (m_titleRenderer) return;
    m_titleRenderer = CCLabelTTF::create();
    addRendererNode(m_titleRenderer, kButtonTitleZ);
    m_titleRenderer->setOrderOfArrival(m_titleArrival);
    const CCSize& size = getContentSize();
    m_titleRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
    m_titleRenderer->setScale(titleZoom());
}

// ---- images

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

// An empty name keeps the current image. Only this loader passes a texture size on to the button's
// content size; the pressed and disabled ones merely fit their image to the size already there.
void Button::loadTextureNormal(const std::string& normal, TextureResType type) {
    if (normal.empty()) return;
    imageRenderers();
    // The name and type are remembered because setScale9Enabled() loads the image again from them,
    // and a non-empty name is what showState() takes as proof that a pressed or disabled image
    // exists.
    m_normalFile = normal;
    m_normalType = type;
    widgetLoadRendererTexture(m_normalRenderer, normal, type, m_capInsetsNormal);
    m_normalTextureSize = widgetImageRendererSize(m_normalRenderer);
    updateContentSizeWithTextureSize(m_normalTextureSize);
    showState();
}

void Button::loadTexturePressed(const std::string& pressed, TextureResType type) {
    if (pressed.empty()) return;
    imageRenderers();
    m_pressedFile = pressed;
    m_pressedType = type;
    widgetLoadRendererTexture(m_pressedRenderer, pressed, type, m_capInsetsPressed);
    m_pressedTextureSize = widgetImageRendererSize(m_pressedRenderer);
    fitRenderers();
    showState();
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType type) {
    if (disabled.empty()) return;
    imageRenderers();
    m_disabledFile = disabled;
    m_disabledType = type;
    widgetLoadRendererTexture(m_disabledRenderer, disabled, type, m_capInsetsDisabled);
    m_disabledTextureSize = widgetImageRendererSize(m_disabledRenderer);
    fitRenderers();
    showState();
}

// Repeats the steps that depend on the texture's size once the texture is there: insets, measured
// size and, for the normal image, the button's size.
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
        // A node that is none of the current three, such as one since swapped out by
        // setScale9Enabled(), changes nothing.
        return;
    }
    fitRenderers();
    showState();
}

// The new node's kind follows m_scale9Enabled, so the caller sets the flag before calling.
CCNode* Button::replaceRenderer(CCNode* old) {
    CCNode* fresh = widgetCreateImageRenderer(m_scale9Enabled);
    if (old) removeRendererNode(old, true);
    addRendererNode(fresh, kButtonImageZ);
    return fresh;
}

// Plain and nine-slice images are different nodes, so a switch replaces all three and reloads
// those that have a file name. Setting the same value again returns early and keeps the nodes.
void Button::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    imageRenderers();
    m_scale9Enabled = enabled;
    m_normalRenderer = replaceRenderer(m_normalRenderer);
    m_pressedRenderer = replaceRenderer(m_pressedRenderer);
    m_disabledRenderer = replaceRenderer(m_disabledRenderer);
    // The fresh nodes hold no image yet, so the old measurements are dropped; an image without a
    // file stays at zero size.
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
    // The choice to ignore content adaptation is settled first, because it decides whether the
    // texture size on the next line becomes the button's size.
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

// The insets are stored even when no image exists yet; the next load passes them on.
void Button::setCapInsetsNormalRenderer(const CCRect& capInsets) {
    m_capInsetsNormal = capInsets;
    if (m_normalRenderer) widgetSetRendererCapInsets(m_normalRenderer, capInsets);
}

void Button::setCapInsetsPressedRenderer(const CCRect& capInsets) {
    m_capInsetsPressed = capInsets;
    if (m_pressedRenderer) widgetSetRendererCapInsets(m_pressedRenderer, capInsets);
}

void Button::setCapInsetsDisabledRenderer(const CCRect& capInsets) {
    m_capInsetsDisabled = capInsets;
    if (m_disabledRenderer) widgetSetRendererCapInsets(m_disabledRenderer, capInsets);
}

// Refreshing at once lets a button that is being held gain or lose the zoom without waiting for
// the next press.
void Button::setPressedActionEnabled(bool enabled) {
    m_pressedActionEnabled = enabled;
    showState();
}

// ---- geometry and states

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    fitRenderers();
    // Fitting sets the images' scale afresh, so the state is applied again to give a pressed
    // button its zoom back.
    showState();
}

void Button::fitRenderers() {
    const CCSize& size = getContentSize();
    if (m_normalRenderer) {
        // With a zero or negative side there is nothing to stretch to, so every image falls back
        // to its natural size.
        bool empty = size.width <= 0 || size.height <= 0;
        // Every image covers the button; the normal one at its natural size
        // while the button ignores content adaptation.
        widgetFitImageRenderer(m_normalRenderer, empty || (m_ignoreSize && !m_scale9Enabled), size);
        widgetFitImageRenderer(m_pressedRenderer, empty, size);
        widgetFitImageRenderer(m_disabledRenderer, empty, size);
    }
    if (m_titleRenderer) m_titleRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

// The zoom needs an enabled, bright, highlighted button with the press action on; a button
// disabled while held therefore returns to 1.
float Button::titleZoom() const {
    bool pressed = m_enabled && m_bright && m_brightStyle == BRIGHT_HIGHLIGHT;
    return pressed && m_pressedActionEnabled ? kPressedZoom : 1.0f;
}

void Button::showState() {
    if (!m_normalRenderer && !m_titleRenderer) return;  // nothing made yet
    int state = kButtonShowsNormal;
    // Disabled wins over highlighted: a button that is not enabled or not bright shows as disabled
    // even while its style is still highlight.
    if (!m_enabled || !m_bright) state = kButtonShowsDisabled;
    else if (m_brightStyle == BRIGHT_HIGHLIGHT) state = kButtonShowsPressed;
    // The fit must come before the zoom, which multiplies the scale it finds. Without a new base,
    // two passes over a pressed button would give 1.1 * 1.1 = 1.21 instead of 1.1.
    fitRenderers();
    float zoom = titleZoom();
    if (m_normalRenderer) {
        bool hasPressed = !m_pressedFile.empty();
        bool hasDisabled = !m_disabledFile.empty();
        // The normal image stands in for a missing one. A pressed button without a pressed file
        // thus keeps its normal image, still zoomed to 1.1 when the press action is on.
        CCNode* shown = m_normalRenderer;
        if (state == kButtonShowsPressed && hasPressed) shown = m_pressedRenderer;
        if (state == kButtonShowsDisabled && hasDisabled) shown = m_disabledRenderer;
        m_normalRenderer->setVisible(shown == m_normalRenderer);
        m_pressedRenderer->setVisible(shown == m_pressedRenderer);
        m_disabledRenderer->setVisible(shown == m_disabledRenderer);
        if (zoom != 1.0f) {
            shown->setScaleX(shown->getScaleX() * zoom);
            shown->setScaleY(shown->getScaleY() * zoom);
        }
    }
    if (m_titleRenderer) m_titleRenderer->setScale(zoom);
}

// The callbacks carry no state of their own; showState() reads it from the widget's enabled,
// bright and style fields.
void Button::onPressStateChangedToNormal() { showState(); }
void Button::onPressStateChangedToPressed() { showState(); }
void Button::onPressStateChangedToDisabled() { showState(); }

// ---- title

// A button without a title has no label yet: setting what a fresh label
// already has (no text, white) makes none.
void Button::setTitleText(const std::string& text) {
    if (!m_titleRenderer && text.empty()) return;
    titleLabel()->setString(text.c_str());
}
std::string Button::getTitleText() const { return m_titleRenderer ? m_titleRenderer->getString() : std::string(); }
void Button::setTitleColor(const ccColor3B& color) {
    if (!m_titleRenderer && color.r == 255 && color.g == 255 && color.b == 255) return;
    titleLabel()->setColor(color);
}
// Unlike getTitleText(), this getter and the font ones create the label when there is none,
// because the default values live in the label.
const ccColor3B& Button::getTitleColor() const { return titleLabel()->getColor(); }
void Button::setTitleFontSize(float size) { titleLabel()->setFontSize(size); }
float Button::getTitleFontSize() const { return titleLabel()->getFontSize(); }
void Button::setTitleFontName(const char* fontName) { titleLabel()->setFontName(fontName ? fontName : ""); }
const char* Button::getTitleFontName() const { return titleLabel()->getFontName(); }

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

// A model that is not a Button is ignored. Insets and nine-slice mode are copied before the files,
// so each image loads into the right kind of node with its insets known. A cool-down in progress
// is not copied, only its length.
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
    // One label on either side is enough to copy, so a title already set here is overwritten by
    // the model's defaults. The font and colour getters may then create a label in the model.
    if (other->m_titleRenderer || m_titleRenderer) {  // two fresh titles are alike
        setTitleText(other->getTitleText());
        setTitleFontName(other->getTitleFontName());
        setTitleFontSize(other->getTitleFontSize());
        setTitleColor(other->getTitleColor());
    }
    setPressedActionEnabled(other->m_pressedActionEnabled);
    setCoolTime(other->m_coolTime);
}

}  // namespace engine
