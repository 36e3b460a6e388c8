/*
 * Builds menu items around a label node that is a child of the item and gives it its touchable
 * size. The factories for font and atlas items first make their label and then share
 * initWithLabel, which sets the callback and attaches the label through setLabel. Later text
 * changes go through setString, which copies the label's new size to the item, and setEnabled
 * swaps the label's colour.
 */
#include "engine/menu/CCMenuItemLabel.h"

#include <string>

#include "engine/label/CCLabelAtlas.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/label/CCLabelTTF.h"

namespace engine {

namespace {
unsigned int g_menuItemFontSize = 32;
std::string g_menuItemFontName;
}  // namespace

CCMenuItemLabel* CCMenuItemLabel::create(CCNode* label) { return create(label, nullptr, nullptr); }

CCMenuItemLabel* CCMenuItemLabel::create(CCNode* label, CCObject* target, CallObjectFn selector) {
    CCMenuItemLabel* item = new CCMenuItemLabel();
    return autoreleasedIf(item, item->initWithLabel(label, target, selector));
}

bool CCMenuItemLabel::initWithLabel(CCNode* label, CCObject* target, CallObjectFn selector) {
    if (!initWithTarget(target, selector)) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setLabel(label);
    return true;
}

void CCMenuItemLabel::setLabel(CCNode* label) {
    // Setting the current label again must stop here, since the code below would add it and then
    // remove it as the old one.
    if (label == m_label) return;
    if (label) {
        addChild(label);
        // With anchor and position at zero, the label fills the box from (0, 0) to the item's
        // content size, which is the box the menu tests touches against. A null label skips this
        // block, so the item keeps its last size.
        label->setAnchorPoint(CCPoint(0, 0));
        label->setPosition(CCPoint(0, 0));
        setContentSize(label->getContentSize());
    }
    if (m_label) removeChild(m_label, true);
    // A plain pointer without a reference of its own; the label is held as a child of the item.
    m_label = label;
}

void CCMenuItemLabel::setString(const char* text) {
    if (!m_label) return;
    // The casts pick the label class at run time. Another kind of node keeps its content, and only
    // the size is read again.
    if (auto* ttf = dynamic_cast<CCLabelTTF*>(m_label)) ttf->setString(text ? text : "");
    else if (auto* atlas = dynamic_cast<CCLabelAtlas*>(m_label)) atlas->setString(text ? text : "");
    else if (auto* bm = dynamic_cast<CCLabelBMFont*>(m_label)) bm->setString(text ? text : "");
    // The size is a copy, so without this line the touch box would stay that of the old text.
    setContentSize(m_label->getContentSize());
}

void CCMenuItemLabel::setEnabled(bool enabled) {
    // Only a real change may touch the colours. Disabling twice would otherwise save the disabled
    // colour as the backup, and enabling would then bring back 126, 126, 126 instead of, say,
    // white.
    if (m_enabled != enabled) {
        // The cast gives null for a missing label or one without colour support; the item then
        // changes its flag alone.
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(m_label)) {
            if (!enabled) {
                m_colorBackup = rgba->getColor();
                rgba->setColor(m_disabledColor);
            } else {
                rgba->setColor(m_colorBackup);
            }
        }
    }
    // Comes last because the comparison above needs the old flag.
    CCMenuItem::setEnabled(enabled);
}

CCMenuItemFont* CCMenuItemFont::create(const char* text) { return create(text, nullptr, nullptr); }

CCMenuItemFont* CCMenuItemFont::create(const char* text, CCObject* target, CallObjectFn selector) {
    CCLabelTTF* label = CCLabelTTF::create(text ? text : "", g_menuItemFontName.c_str(),
                                           static_cast<float>(g_menuItemFontSize));
    CCMenuItemFont* item = new CCMenuItemFont();
    // The label is tested here because initWithLabel accepts a null label and would return an item
    // with nothing to show.
    return autoreleasedIf(item, label && item->initWithLabel(label, target, selector));
}

void CCMenuItemFont::setFontSize(unsigned int size) { g_menuItemFontSize = size; }
unsigned int CCMenuItemFont::fontSize() { return g_menuItemFontSize; }
void CCMenuItemFont::setFontName(const char* name) { g_menuItemFontName = name ? name : ""; }
const char* CCMenuItemFont::fontName() { return g_menuItemFontName.c_str(); }

CCMenuItemAtlasFont* CCMenuItemAtlasFont::create(const char* text, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startChar) {
    return create(text, charMapFile, itemWidth, itemHeight, startChar, nullptr, nullptr);
}

CCMenuItemAtlasFont* CCMenuItemAtlasFont::create(const char* text, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startChar, CCObject* target,
                                                 CallObjectFn selector) {
    // Checked before the casts to unsigned, where -1 would turn into a huge cell size.
    if (itemWidth <= 0 || itemHeight <= 0) return nullptr;
    // The start character goes through unsigned char so that codes above 127 stay positive where
    // char is signed: -56 becomes 200.
    CCLabelAtlas* label = CCLabelAtlas::create(text ? text : "", charMapFile ? charMapFile : "",
                                               static_cast<unsigned int>(itemWidth),
                                               static_cast<unsigned int>(itemHeight),
                                               static_cast<unsigned char>(startChar));
    if (!label) return nullptr;
    CCMenuItemAtlasFont* item = new CCMenuItemAtlasFont();
    return autoreleasedIf(item, item->initWithLabel(label, target, selector));
}

}  // namespace engine
