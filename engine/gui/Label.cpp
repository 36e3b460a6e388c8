/*
 * Shows text through a CCLabelTTF held as a renderer node of the widget. Setters that can change
 * the text's extent write to the renderer and then call labelTextChanged, which reports the new
 * content size to the widget base. Size travels the other way through onSizeChanged, which hands
 * the widget's size to the text area unless content adaptation is ignored, and recentres the text.
 * The setters use the renderer unchecked, so initRenderer must have run before them.
 */
#include "engine/gui/Label.h"

#include "engine/label/CCLabelTTF.h"

namespace engine {

namespace {
const int kLabelRendererZ = -1;
}

Label::Label() = default;
Label::~Label() = default;

Label* Label::create() {
    Label* l = new Label();
    return autoreleasedIf(l, l->init());
}

bool Label::init() {
    if (!Widget::init()) return false;
    // The text is a separate node, so without cascading a tint or opacity set on the widget would
    // not reach it.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

// The centred anchor matches the midpoint set in onSizeChanged and makes the press zoom grow
// evenly about the middle of the text.
void Label::initRenderer() {
    m_labelRenderer = CCLabelTTF::create();
    m_labelRenderer->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addRendererNode(m_labelRenderer, kLabelRendererZ);
}

CCNode* Label::getVirtualRenderer() { return m_labelRenderer; }

// Gives a zero size while there is no renderer yet, so it may be asked early.
CCSize Label::getVirtualRendererSize() const {
    return m_labelRenderer ? m_labelRenderer->getContentSize() : CCSize();
}

void Label::labelTextChanged() { updateContentSizeWithTextureSize(m_labelRenderer->getContentSize()); }

void Label::setText(const std::string& text) {
    m_labelRenderer->setString(text.c_str());
    labelTextChanged();
}

const char* Label::getStringValue() const { return m_labelRenderer->getString(); }

// Counts decoded characters, not bytes: "é1" takes 3 bytes in UTF-8 but gives 2.
int Label::getStringLength() const { return static_cast<int>(utf8Decode(m_labelRenderer->getString()).size()); }

void Label::setFontSize(float size) {
    m_labelRenderer->setFontSize(size);
    labelTextChanged();
}

float Label::getFontSize() const { return m_labelRenderer->getFontSize(); }

void Label::setFontName(const std::string& name) {
    m_labelRenderer->setFontName(name.c_str());
    labelTextChanged();
}

const char* Label::getFontName() const { return m_labelRenderer->getFontName(); }

void Label::setTextAreaSize(const CCSize& size) {
    m_labelRenderer->setDimensions(size);
    labelTextChanged();
}

const CCSize& Label::getTextAreaSize() const { return m_labelRenderer->getDimensions(); }

void Label::setTextHorizontalAlignment(CCTextAlignment alignment) {
    m_labelRenderer->setHorizontalAlignment(alignment);
    labelTextChanged();
}

CCTextAlignment Label::getTextHorizontalAlignment() const { return m_labelRenderer->getHorizontalAlignment(); }

void Label::setTextVerticalAlignment(CCVerticalTextAlignment alignment) {
    m_labelRenderer->setVerticalAlignment(alignment);
    labelTextChanged();
}

CCVerticalTextAlignment Label::getTextVerticalAlignment() const { return m_labelRenderer->getVerticalAlignment(); }

void Label::enableStroke(const ccColor3B& color, float width) { m_labelRenderer->enableStroke(color, width); }
void Label::disableStroke() { m_labelRenderer->disableStroke(); }
bool Label::isStrokeEnabled() const { return m_labelRenderer->isStrokeEnabled(); }

// Switching the zoom off during a press also undoes it, since the later change to normal would no
// longer reset the scale. Switching it on shows only at the next press change.
void Label::setTouchScaleChangeEnabled(bool enabled) {
    m_touchScaleChangeEnabled = enabled;
    if (!enabled) m_labelRenderer->setScale(1);
}

// The fixed text area is dropped before the base call, so that a size taken from the text is its
// natural one. The null check allows a call before initRenderer.
void Label::ignoreContentAdaptWithSize(bool ignore) {
    // The text area follows the widget while it does not ignore its size.
    if (ignore && m_labelRenderer) m_labelRenderer->setDimensions(CCSize());
    Widget::ignoreContentAdaptWithSize(ignore);
}

void Label::onSizeChanged() {
    Widget::onSizeChanged();
    const CCSize& size = getContentSize();
    if (!m_ignoreSize) {
        CCSize dims = m_labelRenderer->getDimensions();
        // Skipped when the area already matches, so a repeated size does not make the renderer lay
        // out its text again.
        if (dims.width != size.width || dims.height != size.height) m_labelRenderer->setDimensions(size);
    }
    m_labelRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

void Label::onPressStateChangedToNormal() {
    if (m_touchScaleChangeEnabled) m_labelRenderer->setScale(1);
}

// Sets an absolute scale on the text node alone: repeated presses do not add up, and the widget's
// own scale stays as it was.
void Label::onPressStateChangedToPressed() {
    if (m_touchScaleChangeEnabled) m_labelRenderer->setScale(kTouchZoom);
}

void Label::onPressStateChangedToDisabled() {
    if (m_touchScaleChangeEnabled) m_labelRenderer->setScale(1);
}

Widget* Label::createCloneInstance() { return Label::create(); }

// Writes font, area and alignment straight to the renderer and leaves the size update to the
// closing setText, so the widget is measured once with everything in place. A model of another
// kind changes nothing.
void Label::copySpecialProperties(Widget* model) {
    Label* other = dynamic_cast<Label*>(model);
    if (!other) return;
    CCLabelTTF* theirs = other->m_labelRenderer;
    m_labelRenderer->setFontName(theirs->getFontName());
    m_labelRenderer->setFontSize(theirs->getFontSize());
    m_labelRenderer->setDimensions(theirs->getDimensions());
    m_labelRenderer->setHorizontalAlignment(theirs->getHorizontalAlignment());
    m_labelRenderer->setVerticalAlignment(theirs->getVerticalAlignment());
    // The else branch matters when this label already had a stroke that the model lacks.
    if (theirs->isStrokeEnabled()) m_labelRenderer->enableStroke(theirs->getStrokeColor(), theirs->getStrokeSize());
    else m_labelRenderer->disableStroke();
    setTouchScaleChangeEnabled(other->m_touchScaleChangeEnabled);
    setText(theirs->getString());
}

}  // namespace engine
