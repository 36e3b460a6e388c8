#pragma once
// Items that show a label: any label node (CCMenuItemLabel), a text label
// with the item font (CCMenuItemFont) and an atlas label (CCMenuItemAtlasFont).
// The label is a child; the item takes the label's size. Disabled, the
// label shows the disabled colour; enabled, the colour it had before.
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/menu/CCMenuItem.h"

namespace engine {

class CCMenuItemLabel : public CCMenuItem {
public:
    static CCMenuItemLabel* create(CCNode* label);
    static CCMenuItemLabel* create(CCNode* label, CCObject* target, CallObjectFn selector);
    bool initWithLabel(CCNode* label, CCObject* target, CallObjectFn selector);

    CCNode* getLabel() const { return m_label; }
    void setLabel(CCNode* label);
    // Sets the text of a text, atlas or bitmap-font label (sizes follow).
    void setString(const char* text);
    const ccColor3B& getDisabledColor() const { return m_disabledColor; }
    void setDisabledColor(const ccColor3B& color) { m_disabledColor = color; }
    void setEnabled(bool enabled) override;

private:
    CCNode* m_label = nullptr;  // a child
    ccColor3B m_disabledColor{126, 126, 126};
    ccColor3B m_colorBackup{255, 255, 255};
};

class CCMenuItemFont : public CCMenuItemLabel {
public:
    static CCMenuItemFont* create(const char* text);
    static CCMenuItemFont* create(const char* text, CCObject* target, CallObjectFn selector);
    // Defaults for new items: size 32, the engine's default font.
    static void setFontSize(unsigned int size);
    static unsigned int fontSize();
    static void setFontName(const char* name);
    static const char* fontName();
};

class CCMenuItemAtlasFont : public CCMenuItemLabel {
public:
    static CCMenuItemAtlasFont* create(const char* text, const char* charMapFile, int itemWidth, int itemHeight,
                                       char startChar);
    static CCMenuItemAtlasFont* create(const char* text, const char* charMapFile, int itemWidth, int itemHeight,
                                       char startChar, CCObject* target, CallObjectFn selector);
};

}  // namespace engine
