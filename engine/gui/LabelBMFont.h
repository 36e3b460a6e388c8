#pragma once
// LabelBMFont: a widget showing a bitmap-font label (CCLabelBMFont). Its
// size is the text's (it always adapts to its content). Main thread only.
#include <string>

#include "engine/gui/Widget.h"

namespace engine {

class CCLabelBMFont;

class LabelBMFont : public Widget {
public:
    LabelBMFont();
    ~LabelBMFont() override;

    // Autoreleased.
    static LabelBMFont* create();
    bool init() override;

    void setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return m_fntFile; }
    void setText(const std::string& text);
    const char* getStringValue() const;
    CCLabelBMFont* getLabelBMFontRenderer() const { return m_labelBMFontRenderer; }

    std::string getDescription() const override { return "LabelBMFont"; }
    const char* getScriptTypeName() const override { return "LabelBMFont"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override;
    CCSize getVirtualRendererSize() const override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

protected:
    CCLabelBMFont* m_labelBMFontRenderer = nullptr;  // renderer node
    std::string m_fntFile;
};

}  // namespace engine
