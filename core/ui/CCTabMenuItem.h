#pragma once
// A tab of a CCTabMenu: an image menu item whose builder file gives it a
// text (custom properties "m_sContent", "m_fFontSize", "m_obNormalColor",
// "m_obSelectedColor"; only properties targeting the item itself are
// taken). Once loaded, a text label with the content is put at the centre
// of the normal image and another on the selected image, in the normal and
// the selected colour.
//
// Colours start white. A colour text is split at ","; the first three
// pieces are read as decimal integers (missing pieces and pieces without a
// leading number count as 0) and clamped to 0 … 255. A font size of 0 or
// less (not set) uses the text label's default size.
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/builder/CCBRoles.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/menu/CCMenuItemSprite.h"

class CCTabMenuItem : public engine::CCMenuItemImage,
                      public engine::CCBMemberVariableAssigner,
                      public engine::CCNodeLoaderListener {
public:
    static CCTabMenuItem* create();
    // The colour a text gives (see above).
    static engine::ccColor3B parseColor(const std::string& text);

    bool onAssignCCBMemberVariable(engine::CCObject*, const char*, engine::CCNode*) override { return false; }
    using engine::CCBMemberVariableAssigner::onAssignCCBMemberVariable;
    bool onAssignCCBCustomProperty(engine::CCObject* target, const char* name, engine::CCBValue* value) override;
    void onNodeLoaded(engine::CCNode* node, engine::CCNodeLoader* loader) override;

    float getFontSize() const { return m_fontSize; }
    const std::string& getContent() const { return m_content; }
    const engine::ccColor3B& getNormalColor() const { return m_normalColor; }
    const engine::ccColor3B& getSelectedColor() const { return m_selectedColor; }

private:
    float m_fontSize = 0;
    std::string m_content;
    engine::ccColor3B m_normalColor{255, 255, 255};
    engine::ccColor3B m_selectedColor{255, 255, 255};
};

class CCTabMenuItemLoader : public engine::CCMenuItemImageLoader {
public:
    static CCTabMenuItemLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};
