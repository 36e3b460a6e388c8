/*
 * Shows text in a bitmap font through a CCLabelBMFont renderer node. Changing the font or the text
 * updates the renderer first and then reports its new content size to the widget base.
 * onSizeChanged centres the text and, when content adaptation is not ignored, stretches it to the
 * widget's size.
 */
#include "engine/gui/LabelBMFont.h"

#include "engine/label/CCLabelBMFont.h"

namespace engine {

namespace {
const int kLabelBMFontRendererZ = -1;
}

LabelBMFont::LabelBMFont() = default;
LabelBMFont::~LabelBMFont() = default;

LabelBMFont* LabelBMFont::create() {
    LabelBMFont* l = new LabelBMFont();
    return autoreleasedIf(l, l->init());
}

bool LabelBMFont::init() {
    if (!Widget::init()) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void LabelBMFont::initRenderer() {
    m_labelBMFontRenderer = CCLabelBMFont::create();
    // Goes with the midpoint position that onSizeChanged sets; with another anchor the text would
    // sit off centre.
    m_labelBMFontRenderer->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addRendererNode(m_labelBMFontRenderer, kLabelBMFontRendererZ);
}

CCNode* LabelBMFont::getVirtualRenderer() { return m_labelBMFontRenderer; }

CCSize LabelBMFont::getVirtualRendererSize() const {
    return m_labelBMFontRenderer ? m_labelBMFontRenderer->getContentSize() : CCSize();
}

// An empty name keeps the current font. The size is reported again because the same text can
// measure differently in another font.
void LabelBMFont::setFntFile(const std::string& fntFile) {
    if (fntFile.empty()) return;
    m_fntFile = fntFile;
    m_labelBMFontRenderer->setFntFile(fntFile.c_str());
    updateContentSizeWithTextureSize(m_labelBMFontRenderer->getContentSize());
}

void LabelBMFont::setText(const std::string& text) {
    m_labelBMFontRenderer->setString(text.c_str());
    updateContentSizeWithTextureSize(m_labelBMFontRenderer->getContentSize());
}

const char* LabelBMFont::getStringValue() const { return m_labelBMFontRenderer->getString(); }

void LabelBMFont::onSizeChanged() {
    Widget::onSizeChanged();
    const CCSize& size = getContentSize();
    CCSize natural = m_labelBMFontRenderer->getContentSize();
    // Guards the divisions below: text without extent stays at scale 1.
    if (m_ignoreSize || natural.width <= 0 || natural.height <= 0) {
        m_labelBMFontRenderer->setScale(1);
    } else {
        // The axes scale independently, so the letters may be distorted: an 80 x 20 text in a 160
        // x 20 widget gets scales 2 and 1.
        m_labelBMFontRenderer->setScaleX(size.width / natural.width);
        m_labelBMFontRenderer->setScaleY(size.height / natural.height);
    }
    m_labelBMFontRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

Widget* LabelBMFont::createCloneInstance() { return LabelBMFont::create(); }

// The font goes first, so that the size update in setText measures the text in the copied font. If
// the model has no font file, setFntFile returns at once and only the text is copied.
void LabelBMFont::copySpecialProperties(Widget* model) {
    LabelBMFont* other = dynamic_cast<LabelBMFont*>(model);
    if (!other) return;
    setFntFile(other->m_fntFile);
    setText(other->getStringValue());
}

}  // namespace engine
