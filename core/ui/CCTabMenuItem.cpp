/*
 * Turns the builder properties of a tab into text labels on its images. The custom properties fill
 * in content, font size and the two colours; onNodeLoaded then makes a label for each image that
 * exists. The properties must therefore arrive before onNodeLoaded, which reads them at that
 * moment and adds labels without looking for earlier ones.
 */
#include "core/ui/CCTabMenuItem.h"

#include <cstdlib>
#include <vector>

#include "engine/builder/CCBValue.h"
#include "engine/label/CCLabelTTF.h"

using namespace engine;

CCTabMenuItem* CCTabMenuItem::create() {
    CCTabMenuItem* item = new CCTabMenuItem();
    return autoreleasedIf(item, item->initWithNormalSprite(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The appended comma closes the last piece, so text without a comma needs no case of its own. For
// example "300, 128,x" gives the pieces "300", " 128" and "x", which become 255, 128 and 0. An
// empty text yields one empty piece and so black, not the white of an unset colour.
ccColor3B CCTabMenuItem::parseColor(const std::string& text) {
    std::vector<std::string> pieces;
    std::string rest = text + ",";
    size_t start = 0;
    for (size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(',', start)) {
        pieces.push_back(rest.substr(start, comma - start));
        start = comma + 1;
    }
    uint8_t rgb[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < pieces.size(); ++i) {
        long v = std::strtol(pieces[i].c_str(), nullptr, 10);  // leading number, 0 when none
        rgb[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return ccc3(rgb[0], rgb[1], rgb[2]);
}

bool CCTabMenuItem::onAssignCCBCustomProperty(CCObject* target, const char* name, CCBValue* value) {
    if (target != this || !name || !value) return false;
    std::string key = name;
    if (key == "m_fFontSize") m_fontSize = value->getFloatValue();
    else if (key == "m_sContent") m_content = value->getStringValue();
    else if (key == "m_obNormalColor") m_normalColor = parseColor(value->getStringValue());
    else if (key == "m_obSelectedColor") m_selectedColor = parseColor(value->getStringValue());
    else return false;
    return true;
}

void CCTabMenuItem::onNodeLoaded(CCNode*, CCNodeLoader*) {
    if (m_content.empty()) return;
    CCPoint centre(getContentSize().width / 2, getContentSize().height / 2);
    struct Face {
        CCNode* image;
        ccColor3B color;
    };
    for (const Face& f : {Face{getNormalImage(), m_normalColor}, Face{getSelectedImage(), m_selectedColor}}) {
        if (!f.image) continue;
        CCLabelTTF* label = CCLabelTTF::create();  // the engine's default font and size
        if (!label) continue;
        if (m_fontSize > 0) label->setFontSize(m_fontSize);
        label->setString(m_content.c_str());
        label->setColor(f.color);
        label->setPosition(centre);
        // As a child of the image the label is shown and hidden with it.
        f.image->addChild(label);
    }
}

CCTabMenuItemLoader* CCTabMenuItemLoader::loader() { return autoreleasedIf(new CCTabMenuItemLoader(), true); }
CCNode* CCTabMenuItemLoader::createCCNode(CCNode*, CCBReader*) { return CCTabMenuItem::create(); }
