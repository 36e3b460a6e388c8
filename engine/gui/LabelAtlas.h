#pragma once
// LabelAtlas: a widget showing an atlas label (CCLabelAtlas): a character
// map image of equal cells, the cell size and the map's first character.
// Its size is the text's while it ignores content adaptation (the
// default). Main thread only.
#include <string>

#include "engine/gui/Widget.h"

namespace engine {

class CCLabelAtlas;

class LabelAtlas : public Widget {
public:
    LabelAtlas();
    ~LabelAtlas() override;

    // Autoreleased.
    static LabelAtlas* create();
    bool init() override;

    // startCharMap: the map's first character (its first byte; "" is 0).
    void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                     int itemHeight, const std::string& startCharMap);
    void setStringValue(const std::string& value);
    const char* getStringValue() const;
    const std::string& getCharMapFile() const { return m_charMapFile; }
    int getItemWidth() const { return m_itemWidth; }
    int getItemHeight() const { return m_itemHeight; }
    const std::string& getStartCharMap() const { return m_startCharMap; }
    CCLabelAtlas* getLabelAtlasRenderer() const { return m_labelAtlasRenderer; }

    std::string getDescription() const override { return "LabelAtlas"; }
    const char* getScriptTypeName() const override { return "LabelAtlas"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override;
    CCSize getVirtualRendererSize() const override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

protected:
    CCLabelAtlas* m_labelAtlasRenderer = nullptr;  // renderer node
    std::string m_stringValue, m_charMapFile, m_startCharMap;
    int m_itemWidth = 0, m_itemHeight = 0;
};

}  // namespace engine
