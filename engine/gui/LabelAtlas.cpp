/*
 * Shows text built from the cells of a character map image, through a CCLabelAtlas renderer node.
 * setProperty sets up map, cell size and text together, while setStringValue changes the text
 * alone; both then report the renderer's size to the widget base. onSizeChanged stretches the text
 * to the widget when content adaptation is not ignored, and centres it. The map settings are also
 * kept in fields, from which a clone is rebuilt.
 */
#include "engine/gui/LabelAtlas.h"

#include "engine/base/CCLog.h"
#include "engine/label/CCLabelAtlas.h"

namespace engine {

namespace {
const int kLabelAtlasRendererZ = -1;
}

LabelAtlas::LabelAtlas() = default;
LabelAtlas::~LabelAtlas() = default;

LabelAtlas* LabelAtlas::create() {
    LabelAtlas* l = new LabelAtlas();
    return autoreleasedIf(l, l->init());
}

bool LabelAtlas::init() {
    if (!Widget::init()) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void LabelAtlas::initRenderer() {
    m_labelAtlasRenderer = CCLabelAtlas::create();
    addRendererNode(m_labelAtlasRenderer, kLabelAtlasRendererZ);
}

CCNode* LabelAtlas::getVirtualRenderer() { return m_labelAtlasRenderer; }

CCSize LabelAtlas::getVirtualRendererSize() const {
    return m_labelAtlasRenderer ? m_labelAtlasRenderer->getContentSize() : CCSize();
}

void LabelAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap) {
    // Checked before any field is written, so a refused call leaves the label as it was. It also
    // keeps negative numbers from turning into huge cell sizes in the unsigned casts below.
    if (itemWidth <= 0 || itemHeight <= 0) {
        log("LabelAtlas: refused item size %d x %d for \"%s\"", itemWidth, itemHeight, charMapFile.c_str());
        return;
    }
    m_stringValue = stringValue;
    m_charMapFile = charMapFile;
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_startCharMap = startCharMap;
    // Going through unsigned char keeps bytes above 127 positive where char is signed. For
    // example, "0" gives 48 and a first byte of 0xE9 gives 233.
    unsigned int start = startCharMap.empty() ? 0u : static_cast<unsigned char>(startCharMap[0]);
    // The existing renderer is initialised again in place, so it stays attached to the widget and
    // pointers to it stay valid.
    m_labelAtlasRenderer->initWithString(stringValue.c_str(), charMapFile.c_str(), static_cast<unsigned>(itemWidth),
                                         static_cast<unsigned>(itemHeight), start);
    updateContentSizeWithTextureSize(m_labelAtlasRenderer->getContentSize());
}

void LabelAtlas::setStringValue(const std::string& value) {
    m_stringValue = value;
    m_labelAtlasRenderer->setString(value.c_str());
    updateContentSizeWithTextureSize(m_labelAtlasRenderer->getContentSize());
}

const char* LabelAtlas::getStringValue() const { return m_labelAtlasRenderer->getString(); }

void LabelAtlas::onSizeChanged() {
    Widget::onSizeChanged();
    const CCSize& size = getContentSize();
    CCSize natural = m_labelAtlasRenderer->getContentSize();
    // An empty text has no extent to divide by, so it keeps scale 1, as does a label that ignores
    // content adaptation.
    if (m_ignoreSize || natural.width <= 0 || natural.height <= 0) {
        m_labelAtlasRenderer->setScale(1);
    } else {
        // Each axis is stretched on its own: a 60 x 20 text in a 120 x 60 widget gets scales 2 and
        // 3.
        m_labelAtlasRenderer->setScaleX(size.width / natural.width);
        m_labelAtlasRenderer->setScaleY(size.height / natural.height);
    }
    // initRenderer sets no anchor, so it is set here together with the midpoint.
    m_labelAtlasRenderer->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_labelAtlasRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

Widget* LabelAtlas::createCloneInstance() { return LabelAtlas::create(); }

void LabelAtlas::copySpecialProperties(Widget* model) {
    LabelAtlas* other = dynamic_cast<LabelAtlas*>(model);
    // A cell width of zero means that setProperty has not succeeded on the model, so there is no
    // map to copy.
    if (!other || other->m_itemWidth <= 0) return;
    setProperty(other->getStringValue(), other->m_charMapFile, other->m_itemWidth, other->m_itemHeight,
                other->m_startCharMap);
}

}  // namespace engine
