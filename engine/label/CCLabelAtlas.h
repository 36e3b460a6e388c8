#pragma once
// CCLabelAtlas: a label drawn from a character map, an image of equal cells
// (item width x item height) in rows from its top-left, holding consecutive
// characters from the start character on.
//
// Each character of the text (UTF-8 decoded) takes one cell of the label:
// character i sits at (i x item width, 0), and its rectangle in the map is
// cell k = character - start character, at column k % columns and row
// k / columns, columns = map width / item width (whole cells only). A
// character below the start character or beyond the map's cells keeps its
// cell in the label but has no rectangle (logged once per text). Content
// size: (characters x item width, item height), so the empty text is
// 0 x item height.
//
// The map's pixel size is read from the image file (found through the file
// utilities) unless set with setCharMapSize(); the label holds no texture.
// Main thread only.
#include <string>
#include <vector>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTexture2D;

struct CCAtlasGlyph {
    uint32_t codepoint = 0;
    bool inMap = false;  // false: no cell of the map holds it
    CCRect rect;         // in the map, pixels from its top-left
    CCPoint position;    // lower-left corner of the cell in label space
};

class CCLabelAtlas : public CCNodeRGBA, public CCBlendProtocol {
public:
    CCLabelAtlas();
    ~CCLabelAtlas() override;

    // Autoreleased; null for a non-positive item size.
    static CCLabelAtlas* create(const char* text, const char* charMapFile, unsigned int itemWidth,
                                unsigned int itemHeight, unsigned int startCharMap);
    static CCLabelAtlas* create();
    bool init() override;
    bool initWithString(const char* text, const char* charMapFile, unsigned int itemWidth, unsigned int itemHeight,
                        unsigned int startCharMap);

    virtual void setString(const char* text);
    virtual const char* getString() const { return m_string.c_str(); }
    const std::string& getCharMapFile() const { return m_charMapFile; }
    // The map image's full path (through the file utilities).
    const std::string& getCharMapPath() const { return m_charMapPath; }
    unsigned int getItemWidth() const { return m_itemWidth; }
    unsigned int getItemHeight() const { return m_itemHeight; }
    unsigned int getStartCharMap() const { return m_startChar; }
    int getCharMapWidth() const { return m_mapWidth; }
    int getCharMapHeight() const { return m_mapHeight; }
    // The map's pixel size, for when the texture is known elsewhere.
    void setCharMapSize(int width, int height);

    const std::vector<CCAtlasGlyph>& getGlyphs() const { return m_glyphs; }

    // The cells as quads of the char map (through the texture cache), in the
    // displayed colour and opacity.
    void draw() override;

private:
    void updateLayout();

    std::string m_string;
    std::string m_charMapFile;
    std::string m_charMapPath;
    unsigned int m_itemWidth = 0;
    unsigned int m_itemHeight = 0;
    unsigned int m_startChar = 0;
    int m_mapWidth = 0;
    int m_mapHeight = 0;
    std::vector<CCAtlasGlyph> m_glyphs;
    CCTexture2D* m_texture = nullptr;  // the char map, retained once loaded
    std::string m_textureFor;          // the path m_texture was loaded for
};

}  // namespace engine
