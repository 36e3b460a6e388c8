#pragma once
// The chat and log view: a clipping, scrolling panel of messages made of
// coloured text runs, inline faces, images and armatures, each message with
// an optional sender line (prefix), avatar (header) and speech bubble;
// others' messages are left-aligned, the player's own right-aligned.
//
// Units: one width unit is the width of one "a" in the widget's font,
// measured with the engine's TTF label (the FreeType metrics labels draw
// with). A one-byte character counts 1 unit, a longer one 2; an inline
// picture (int)(width × 5 ÷ width of "aaaaa") units (+1 for images and
// armatures). The line budget is (widget width × 5 ÷ letter box width) ×
// width percent ÷ 100; 0 means no wrapping. When the font cannot be measured
// (letter box width ≤ 0) the budget and picture units are 0 (+1 as above);
// quotients are clamped to the target type's range before conversion.
//
// Messages: appendContent / appendXmlContent build a message's lines at once
// (text runs are label widgets); reloadData places the messages not yet
// placed (placed messages are never laid out again) and keeps the view at
// the bottom unless it was scrolled up more than the check move distance.
// At most max row count messages are kept: the oldest are deleted both when
// a new message starts and in reloadData, so a hidden view that is never
// reloaded stays bounded too.
//
// Markup and bounds: see RichTextMarkup.h (message size, nesting depth,
// element count, faces per message, scale, file paths). Malformed or
// over-deep markup is shown as plain text.
//
// Faces: asked for from the parse listener, else the parse-face handler
// (pattern B, one argument: the name). Only a result whose script type is a
// widget and that has no parent is used; anything else shows the name
// literally. While a face is asked for, appendContent, appendXmlContent and
// clearRichElement on this widget are ignored.
//
// Taps: the click listener, then the click handler get (node, type, x, y,
// tag) — the handler as (node as "Widget", x, y, type, tag). The widget and
// the tapped node are kept alive across both calls, so either may clear the
// view or remove the widget. Deleting or clearing messages drops a touch
// target that belonged to them. A touch that moved and began on an element
// still follows the tap rule (the same element must be under the release
// point); a touch that moved and began on the widget itself scrolls with
// inertia and reports no click.
//
// The view takes touches from its touch group as soon as it is made
// (touch enabled); its content widget moves to scroll.
//
// Main thread only.
#include <string>
#include <vector>

#include "core/script/ScriptConstants.h"
#include "core/ui/RichTextMarkup.h"
#include "engine/gui/Layout.h"

namespace engine {
class ImageView;
class CCTouch;
class CCEvent;
}  // namespace engine

// The element kinds (CCS_ATLAS_TYPE_DEFAULT .. CCS_ATLAS_TYPE_HEADER, the script
// constants of core/script/ScriptConstants.h).
typedef int CCS_ATLAS_TYPE;

struct CCS_RICH_TEXT_ELEMENT {
    CCS_ATLAS_TYPE type = CCS_ATLAS_TYPE_DEFAULT;
    engine::CCNode* node = nullptr;  // retained by the element's line
    engine::CCRect rect;
};

struct CCS_RICH_TEXT_LINE {
    std::vector<CCS_RICH_TEXT_ELEMENT> elements;
    engine::CCRect rect;
};

struct CCS_RICH_TEXT_SEGMENT {
    std::vector<CCS_RICH_TEXT_LINE*> lines;  // owned
    CCS_RICH_TEXT_LINE* prefixLine = nullptr;
    engine::CCRect rect;
    engine::CCRect contentRect;
    engine::Widget* header = nullptr;      // retained
    engine::ImageView* bubble = nullptr;   // retained
    bool assembled = false;
    bool isSelf = false;
};

typedef void (engine::CCObject::*SEL_RichTextClick)(engine::CCNode* node, int type, float x, float y, int tag);
typedef engine::Widget* (engine::CCObject::*SEL_RichTextParse)(const char* name);

class CCSRichText : public engine::Layout {
public:
    CCSRichText();
    ~CCSRichText() override;

    static CCSRichText* create(float width, float height);
    static CCSRichText* createSingleRow();
    bool init() override;
    virtual bool init(float width, float height);
    const char* getScriptTypeName() const override { return "CCSRichText"; }
    std::string getDescription() const override { return "CCSRichText"; }

    // ---- settings
    const char* getFontName() const { return m_fontName.c_str(); }
    void setFontName(const char* name);
    float getFontSize() const { return m_fontSize; }
    void setFontSize(float size);
    bool getShowTextFromTop() const { return m_showFromTop; }
    void setShowTextFromTop(bool fromTop) { m_showFromTop = fromTop; }
    unsigned int getMaxLineLength() const { return m_maxLineLength; }
    void setMaxLineLength(unsigned int units) { m_maxLineLength = units; }
    unsigned int getCurLineCount() const { return static_cast<unsigned int>(m_segments.size()); }
    float getVerticalSpacing() const { return m_verticalSpacing; }
    void setVerticalSpacing(float spacing) { m_verticalSpacing = spacing; }
    unsigned int getMaxRowCount() const { return m_maxRowCount; }
    void setMaxRowCount(unsigned int count) { if (count) m_maxRowCount = count; }
    float getSegmentSpacing() const { return m_segmentSpacing; }
    void setSegmentSpacing(float spacing) { m_segmentSpacing = spacing; }
    bool getShowBubble() const { return m_showBubble; }
    void setShowBubble(bool show);
    void setBubble(const char* otherImage, const char* selfImage);
    void setWidthPercent(unsigned int percent) { m_widthPercent = percent > 99 ? 100 : percent; }
    void enabledLabelStroke(bool enabled) { m_labelStroke = enabled; }
    void setCheckMoveDist(float distance) { m_checkMoveDist = distance; }

    // ---- content
    bool appendContent(const char* text, unsigned int colour);
    bool appendContent(const char* text, unsigned int colour, int tag, const char* prefix, engine::Widget* header,
                       bool isSelf);
    bool appendXmlContent(const char* text);
    bool appendXmlContent(const char* text, unsigned int colour, const char* prefix, engine::Widget* header,
                          bool isSelf);
    void appendLineFeed();
    void clearRichElement();
    void reloadData();

    // ---- handlers (owned)
    void setClickHandler(int handler);
    void setParseFaceHandler(int handler);
    int getClickHandler() const { return m_clickHandler; }
    int getParseFaceHandler() const { return m_parseFaceHandler; }
    void setOnTextRichClickListener(engine::CCObject* target, SEL_RichTextClick selector);
    void setOnTextRichParseListener(engine::CCObject* target, SEL_RichTextParse selector);

    // ---- show positions
    void showBottom();
    void showTop();
    void showPercent(float percent);
    void adapterContent();
    void updateTextShow();

    // ---- overrides
    void update(float dt) override;
    bool hitTest(const engine::CCPoint& worldPoint) const override;
    bool onTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onSizeChanged() override;

    // ---- inspection (tests, tools)
    const std::vector<CCS_RICH_TEXT_SEGMENT*>& getSegments() const { return m_segments; }
    engine::Widget* getContentWidget() const { return m_content; }
    const engine::CCRect& getContentRect() const { return m_contentRect; }
    const engine::CCSize& getLetterBox() const { return m_letterBox; }
    engine::CCNode* getTouchTarget() const { return m_touchTarget; }
    bool isInertiaRunning() const { return m_inertiaAttenuated; }
    bool isSingleRow() const { return m_singleRow; }

    // The budget and picture-unit rules, exposed for their edge cases.
    static unsigned int budgetFor(float width, float letterBoxWidth, unsigned int widthPercent);
    static int pictureUnits(float pictureWidth, float letterBoxWidth, bool plusOne);

protected:
    void calcMaxLineLength();
    void endRecordSlidAction();

private:
    bool appendMessage(const std::string& text, unsigned int colour, int tag, const char* prefix,
                       engine::Widget* header, bool isSelf, bool forceXml);
    void startSegment(engine::Widget* header, bool isSelf);
    CCS_RICH_TEXT_SEGMENT* lastSegment();
    CCS_RICH_TEXT_LINE* lastLine();
    void newLine();
    void insertItems(const std::vector<RichTextItem>& items);
    void insertText(const std::string& piece, unsigned int colour, int tag, bool underline);
    void emitRun(const std::string& run, unsigned int colour, int tag, bool underline, unsigned int units);
    void insertPicture(engine::Widget* wrapper, int units, int tag, CCS_ATLAS_TYPE type);
    void insertFace(const RichTextItem& item);
    void insertImage(const RichTextItem& item);
    void insertArmature(const RichTextItem& item);
    engine::Widget* askFace(const std::string& name);
    void deleteSegment(CCS_RICH_TEXT_SEGMENT* segment);
    void trimSegments();
    void computeSegmentSize(CCS_RICH_TEXT_SEGMENT* segment);
    void assembleSegment(CCS_RICH_TEXT_SEGMENT* segment, float ox, float oy, unsigned int spacing);
    void assembleLine(CCS_RICH_TEXT_LINE* line, float x, float y);
    engine::CCNode* elementAt(const engine::CCPoint& contentPoint, CCS_ATLAS_TYPE* type) const;
    float showBottomY() const;
    float showTopY() const;
    void reportClick(engine::CCNode* node, CCS_ATLAS_TYPE type, const engine::CCPoint& world);

    float m_verticalSpacing = 0;
    float m_segmentSpacing = 30;
    unsigned int m_curLineLength = 0;
    unsigned int m_maxLineLength = 0;
    std::string m_fontName;
    float m_fontSize = 30;
    unsigned int m_maxRowCount = 50;
    unsigned int m_widthPercent = 100;
    bool m_singleRow = false;
    engine::CCSize m_letterBox;
    bool m_moved = false;
    engine::CCPoint m_lastTouch;
    engine::CCPoint m_startTouch;
    engine::CCPoint m_endTouch;
    engine::CCPoint m_scrollStep;
    int m_clickHandler = 0;
    int m_parseFaceHandler = 0;
    engine::CCRect m_contentRect;
    engine::CCSize m_contentSize;
    engine::CCNode* m_touchTarget = nullptr;  // not retained; dropped when its message goes
    CCS_ATLAS_TYPE m_touchTargetType = CCS_ATLAS_TYPE_DEFAULT;
    engine::Widget* m_content = nullptr;       // a child
    engine::CCObject* m_clickTarget = nullptr;
    SEL_RichTextClick m_clickSelector = nullptr;
    engine::CCObject* m_parseTarget = nullptr;
    SEL_RichTextParse m_parseSelector = nullptr;
    std::vector<CCS_RICH_TEXT_SEGMENT*> m_segments;
    std::string m_otherBubble;
    std::string m_selfBubble;
    bool m_showBubble = true;
    bool m_showFromTop = false;
    bool m_recording = false;
    float m_elapsed = 0;
    float m_inertiaTime = 0;
    float m_inertiaSpeed = 0;
    float m_inertiaAcceleration = -1000;
    bool m_inertiaAttenuated = false;  // inertia is running
    engine::CCPoint m_inertiaDirection;
    bool m_labelStroke = true;
    float m_checkMoveDist = 99999;
    bool m_askingFace = false;
    size_t m_faceBudget = 0;
};
