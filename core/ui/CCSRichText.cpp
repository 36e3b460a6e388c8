/*
 * Shows a scrolling list of messages made of text, faces, images and armatures. Appending parses a
 * message into items and packs them into the lines of a new segment, counted in letter units
 * against a line budget. Nothing is placed until reloadData measures and positions the new
 * segments, downwards from the content's origin, so y values are negative; an append must be
 * followed by reloadData to be seen. Touches use the rectangles stored at that time to find the
 * clicked element, or scroll the content, which update then lets run out.
 */
#include "core/ui/CCSRichText.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/anim/CCArmatureEx.h"
#include "core/script/ScriptBridge.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/armature/CCBone.h"
#include "engine/director/CCTouch.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaGlue.h"
#include "engine/script/LuaStack.h"
#include "engine/textures/CCSpriteFrameCache.h"

using namespace engine;

namespace {

constexpr float kRichTextMargin = 8.0f;
constexpr float kRichTextHeaderGap = 8.0f + 25.0f;
constexpr float kRichTextHeaderIndent = 25.0f;
// Worn by the picture inside a wrapper; the tag from the message sits on the wrapper, which is the
// node a click reports.
constexpr int kRichTextInnerTag = 1000;
// Lets a new move back into range stop the one still running on the content.
constexpr int kRichTextMoveActionTag = 0x52540001;

// The colour is read as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Higher bits are
// ignored.
ccColor3B richTextColour(unsigned int c) { return ccc3((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

unsigned int richTextUnitsOf(const std::string& text) {
    unsigned int units = 0;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // The loop relies on a length of at least 1 and at most the bytes left; 0 would never end
        // and more would wrap the count.
        const size_t n = richTextCharLength(p, left);
        units += richTextCharUnits(n);
        p += n;
        left -= n;
    }
    return units;
}

// An armature's box in its own space: the union of its bones' display
// boxes after the first pose is applied (the node itself has no size).
CCRect richTextArmatureBox(CCArmatureEx* armature) {
    armature->update(0);
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (CCBone* bone : armature->getBones()) {
        CCNode* display = bone ? bone->getDisplayNode() : nullptr;
        if (!display || !display->isVisible()) continue;
        CCRect r = display->boundingBox();
        // A display under another parent reports its box in that parent's space, so the origin is
        // taken through world space into the armature's.
        if (display->getParent() && display->getParent() != armature) {
            const CCPoint a = armature->convertToNodeSpace(display->getParent()->convertToWorldSpace(r.origin));
            r.origin = a;
        }
        // The first box sets the bounds. Starting from the zeros would stretch the union to the
        // origin; with no visible display the box stays empty.
        if (!any) {
            minX = r.origin.x, minY = r.origin.y, maxX = r.getMaxX(), maxY = r.getMaxY();
            any = true;
        } else {
            minX = std::min(minX, r.origin.x), minY = std::min(minY, r.origin.y);
            maxX = std::max(maxX, r.getMaxX()), maxY = std::max(maxY, r.getMaxY());
        }
    }
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace

CCSRichText::CCSRichText() = default;

CCSRichText::~CCSRichText() {
    // The content widget is a child: the node tree releases it (and the
    // element nodes inside it); only what this widget retained is released.
    for (CCS_RICH_TEXT_SEGMENT* segment : m_segments) {
        for (CCS_RICH_TEXT_LINE* line : segment->lines) {
            for (CCS_RICH_TEXT_ELEMENT& e : line->elements)
                if (e.node) e.node->release();
            delete line;
        }
        if (segment->header) segment->header->release();
        if (segment->bubble) segment->bubble->release();
        delete segment;
    }
    m_segments.clear();
    removeScriptHandler(m_clickHandler);
    removeScriptHandler(m_parseFaceHandler);
}

CCSRichText* CCSRichText::create(float width, float height) {
    CCSRichText* widget = new CCSRichText();
    if (widget->init(width, height)) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

CCSRichText* CCSRichText::createSingleRow() {
    CCSRichText* widget = new CCSRichText();
    if (widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

bool CCSRichText::init() {
    // Set before the sized init, because calcMaxLineLength reads it when the size is set and must
    // then choose no wrapping.
    m_singleRow = true;
    if (!init(100, 50)) return false;
    // Without frame updates the touch time stays 0, so a single row never starts to glide.
    unscheduleUpdate();
    return true;
}

bool CCSRichText::init(float width, float height) {
    if (!Layout::init()) return false;
    m_content = Widget::create();
    if (!m_content) return false;
    // With the anchor at the lower left, content coordinates start at the content's position,
    // which the scroll positions count on.
    m_content->setAnchorPoint(CCPoint(0, 0));
    addChild(m_content);
    ignoreContentAdaptWithSize(false);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setSize(CCSize(width, height));
    // Messages outside the widget's box must not be drawn, since the content is usually moved
    // beyond it.
    setClippingEnabled(true);
    setTouchEnabled(true);
    scheduleUpdate();
    return true;
}

// ---------------------------------------------------------------- settings

void CCSRichText::setFontName(const char* name) {
    m_fontName = name ? name : "";
    // The line budget depends on the font, so it is measured again. Lines already built are not
    // wrapped anew; the change is seen in text appended later.
    calcMaxLineLength();
}

void CCSRichText::setFontSize(float size) {
    m_fontSize = size;
    calcMaxLineLength();
}

void CCSRichText::setShowBubble(bool show) {
    // Bubbles are made even while hidden, so switching them on later also reaches messages already
    // in the list.
    m_showBubble = show;
    for (CCS_RICH_TEXT_SEGMENT* segment : m_segments)
        if (segment->bubble) segment->bubble->setVisible(show);
}

// A null or empty name keeps the present image. Messages already appended keep the bubble they
// were made with.
void CCSRichText::setBubble(const char* otherImage, const char* selfImage) {
    if (otherImage && *otherImage) m_otherBubble = otherImage;
    if (selfImage && *selfImage) m_selfBubble = selfImage;
}

// Turns a width into a number of letter units, one unit being a fifth of the measured five-letter
// probe. Width 300 with a probe of 60 gives 300 × 5 / 60 = 25 units; at 80 percent that is 20. A
// result of 0 means no wrapping to the callers, and percentages over 100 count as 100.
unsigned int CCSRichText::budgetFor(float width, float letterBoxWidth, unsigned int widthPercent) {
    if (!(letterBoxWidth > 0)) return 0;  // not measured: no wrapping
    const double quotient = static_cast<double>(width) * 5.0 / letterBoxWidth;
    if (!(quotient > 0)) return 0;
    // Capped while still a double, because converting a value too large for the integer type is
    // undefined. The product with the percentage is then taken in 64 bits, where it fits.
    const double capped = std::min(quotient, static_cast<double>(UINT_MAX));
    const unsigned long long units = static_cast<unsigned long long>(capped);
    const unsigned long long scaled = static_cast<unsigned long long>(std::min(widthPercent, 100u)) * units / 100u;
    return static_cast<unsigned int>(std::min<unsigned long long>(scaled, UINT_MAX));
}

// Gives the letter units a picture takes up, rounded towards zero: 50 wide with a probe of 60 is
// 4.17, so 4, or 5 with plusOne. Images and armatures ask for the extra unit, faces do not.
int CCSRichText::pictureUnits(float pictureWidth, float letterBoxWidth, bool plusOne) {
    double quotient = 0;
    if (letterBoxWidth > 0) {
        quotient = static_cast<double>(pictureWidth) * 5.0 / letterBoxWidth;
        // The clamp below would let a NaN through to the cast, so it is turned into 0 first.
        if (std::isnan(quotient)) quotient = 0;
    }
    if (plusOne) quotient += 1;
    quotient = std::max(std::min(quotient, static_cast<double>(INT_MAX)), static_cast<double>(INT_MIN));
    return static_cast<int>(quotient);
}

void CCSRichText::calcMaxLineLength() {
    // The five letters here belong to the factor 5 in budgetFor and pictureUnits; changing one
    // means changing the others. Without a probe the size is empty and the budget becomes 0.
    CCLabelTTF* probe = CCLabelTTF::create("aaaaa", m_fontName.c_str(), m_fontSize);
    m_letterBox = probe ? probe->boundingBox().size : CCSize();
    if (m_singleRow) {
        m_maxLineLength = 0;
        return;
    }
    m_maxLineLength = budgetFor(getSize().width, m_letterBox.width, m_widthPercent);
}

void CCSRichText::onSizeChanged() {
    Layout::onSizeChanged();
    // The size may change inside Layout::init, before the content widget has been made.
    if (m_content) m_content->setSize(getSize());
    calcMaxLineLength();
}

// ---------------------------------------------------------------- handlers

void CCSRichText::setClickHandler(int handler) { replaceScriptHandler(m_clickHandler, handler); }

void CCSRichText::setParseFaceHandler(int handler) { replaceScriptHandler(m_parseFaceHandler, handler); }

// The target is stored without a retain here, so it must outlive this widget or be cleared by
// passing null, which drops the selector too.
void CCSRichText::setOnTextRichClickListener(CCObject* target, SEL_RichTextClick selector) {
    m_clickTarget = target;
    m_clickSelector = target ? selector : nullptr;
}

void CCSRichText::setOnTextRichParseListener(CCObject* target, SEL_RichTextParse selector) {
    m_parseTarget = target;
    m_parseSelector = target ? selector : nullptr;
}

// ---------------------------------------------------------------- messages

CCS_RICH_TEXT_SEGMENT* CCSRichText::lastSegment() {
    // Makes a segment without header on demand, so that text can be added before a message was
    // started.
    if (m_segments.empty()) startSegment(nullptr, false);
    return m_segments.back();
}

CCS_RICH_TEXT_LINE* CCSRichText::lastLine() {
    CCS_RICH_TEXT_SEGMENT* segment = lastSegment();
    if (segment->lines.empty()) segment->lines.push_back(new CCS_RICH_TEXT_LINE());
    return segment->lines.back();
}

void CCSRichText::newLine() {
    lastSegment()->lines.push_back(new CCS_RICH_TEXT_LINE());
    m_curLineLength = 0;
}

void CCSRichText::startSegment(Widget* header, bool isSelf) {
    auto* segment = new CCS_RICH_TEXT_SEGMENT();
    segment->rect = CCRect(0, 0, 0, m_letterBox.height);
    segment->contentRect = segment->rect;
    segment->isSelf = isSelf;
    // A header that already sits in a tree is left out and the message goes on without it. An
    // accepted one is retained, since it joins the content only when the segment is assembled.
    if (header && !header->getParent()) {
        header->retain();
        segment->header = header;
    }
    m_segments.push_back(segment);
    m_curLineLength = 0;
    trimSegments();
}

// Drops the oldest messages first. The limit must be at least 1: startSegment calls this right
// after adding a segment, and its callers then read the last one.
void CCSRichText::trimSegments() {
    while (m_segments.size() > m_maxRowCount) {
        CCS_RICH_TEXT_SEGMENT* oldest = m_segments.front();
        m_segments.erase(m_segments.begin());
        deleteSegment(oldest);
    }
}

void CCSRichText::deleteSegment(CCS_RICH_TEXT_SEGMENT* segment) {
    auto drop = [this](CCNode* node) {
        if (!node) return;
        // A running touch may still point to this node; clearing the pointer keeps onTouchEnded
        // from using it after its release.
        if (node == m_touchTarget) m_touchTarget = nullptr;
        // The node is detached while the list's reference still keeps it alive; the release then
        // gives back the retain made when it was stored.
        if (node->getParent() == m_content) node->removeFromParentAndCleanup(true);
        node->release();
    };
    for (CCS_RICH_TEXT_LINE* line : segment->lines) {
        for (CCS_RICH_TEXT_ELEMENT& e : line->elements) drop(e.node);
        delete line;
    }
    drop(segment->header);
    drop(segment->bubble);
    delete segment;
}

void CCSRichText::clearRichElement() {
    // While a face is being asked for, insertItems still has lines and segments in hand, so they
    // must not be deleted.
    if (m_askingFace) return;
    std::vector<CCS_RICH_TEXT_SEGMENT*> segments;
    // The list is emptied before the nodes go, so code reached during their removal finds no
    // half-deleted segment.
    segments.swap(m_segments);
    for (CCS_RICH_TEXT_SEGMENT* segment : segments) deleteSegment(segment);
    m_curLineLength = 0;
    m_contentSize = CCSize();
}

bool CCSRichText::appendContent(const char* text, unsigned int colour) {
    return appendContent(text, colour, 0, nullptr, nullptr, false);
}

bool CCSRichText::appendContent(const char* text, unsigned int colour, int tag, const char* prefix, Widget* header,
                                bool isSelf) {
    if (!text || !*text) return false;
    return appendMessage(richTextBounded(text), colour, tag, prefix, header, isSelf, false);
}

bool CCSRichText::appendXmlContent(const char* text) { return appendXmlContent(text, 0, nullptr, nullptr, false); }

bool CCSRichText::appendXmlContent(const char* text, unsigned int colour, const char* prefix, Widget* header,
                                   bool isSelf) {
    if (!text || !*text) return false;
    return appendMessage(richTextBounded(text), colour, 0, prefix, header, isSelf, true);
}

bool CCSRichText::appendMessage(const std::string& text, unsigned int colour, int tag, const char* prefix,
                                Widget* header, bool isSelf, bool forceXml) {
    (void)forceXml;  // markup that does not parse is shown as plain text either way
    // A listener asked for a face cannot append from inside that call, as it would start a new
    // segment in the middle of this one.
    if (m_askingFace || text.empty()) return false;
    CCObjectHold self(this);
    m_faceBudget = kRichTextMaxFaces;
    std::vector<RichTextItem> items;
    // Markup is tried first for both kinds of append. If it fails, the items gathered so far are
    // thrown away and the text is split as plain text. The caller's tag is passed on only in that
    // plain case.
    const bool xml = richTextParseXml(text, colour, items, m_faceBudget);
    if (!xml) {
        items.clear();
        richTextSplitPlain(text, colour, tag, false, items, m_faceBudget);
    }
    std::vector<RichTextItem> prefixItems;
    const std::string prefixText = richTextBounded(prefix);
    if (!prefixText.empty() && !richTextParseXml(prefixText, colour, prefixItems, m_faceBudget)) {
        prefixItems.clear();
        richTextSplitPlain(prefixText, colour, 0, false, prefixItems, m_faceBudget);
    }
    startSegment(header, isSelf);
    CCS_RICH_TEXT_SEGMENT* segment = m_segments.back();
    const std::string& bubbleImage = isSelf ? m_selfBubble : m_otherBubble;
    // The bubble is made only when its file exists, so a missing image leaves a message without
    // bubble rather than an empty frame.
    if (!bubbleImage.empty()) {
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        if (files->isFileExist(files->fullPathForFilename(bubbleImage))) {
            ImageView* bubble = ImageView::create();
            if (bubble) {
                bubble->setScale9Enabled(true);
                // These insets leave an area 8 wide and 5 high, starting at (36, 40), to stretch;
                // the borders around it keep their size.
                bubble->setCapInsets(CCRect(36, 40, 8, 5));
                bubble->loadTexture(bubbleImage);
                // A first size only: assembleSegment sets the real one once the text has been
                // measured.
                bubble->setSize(CCSize(200, 200));
                bubble->retain();
                segment->bubble = bubble;
            }
        }
    }
    if (!prefixText.empty()) {
        // The prefix gets a line of its own, remembered as prefixLine so that it is not wrapped as
        // text and stays outside the body's size. The second newLine puts the body below it. Both
        // call newLine directly, so this holds in a single row too.
        newLine();
        segment->prefixLine = segment->lines.back();
        insertItems(prefixItems);
        newLine();
    }
    insertItems(items);
    return true;
}

void CCSRichText::appendLineFeed() {
    // Line breaks in the text are dropped in a single row, which keeps its items side by side.
    if (m_singleRow) return;
    newLine();
}

void CCSRichText::insertItems(const std::vector<RichTextItem>& items) {
    for (const RichTextItem& item : items) {
        switch (item.kind) {
        case RichTextItemKind::Text: insertText(item.text, item.colour, item.tag, item.underline); break;
        case RichTextItemKind::LineBreak: appendLineFeed(); break;
        case RichTextItemKind::Face: insertFace(item); break;
        case RichTextItemKind::Image: insertImage(item); break;
        case RichTextItemKind::Armature: insertArmature(item); break;
        }
    }
}

void CCSRichText::insertText(const std::string& piece, unsigned int colour, int tag, bool underline) {
    if (piece.empty()) return;
    CCS_RICH_TEXT_SEGMENT* segment = lastSegment();
    CCS_RICH_TEXT_LINE* line = lastLine();
    const unsigned int budget = m_maxLineLength;
    // The prefix line and an unlimited budget take the piece whole. m_curLineLength is not
    // advanced here, as nothing compares against it on such a line.
    if (segment->prefixLine == line || budget == 0) {
        emitRun(piece, colour, tag, underline, richTextUnitsOf(piece));
        return;
    }
    if (m_curLineLength == budget) newLine();
    std::string run;
    unsigned int runUnits = 0;
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0) {
        const size_t n = richTextCharLength(p, left);
        const unsigned int w = richTextCharUnits(n);
        // When a character no longer fits, the run so far is emitted first, because emitRun adds
        // to the last line, and then a new line opens with that character. With a budget of 10 and
        // 7 units used, five one-unit characters split into three here and two on the next line.
        if (m_curLineLength + w > budget) {
            if (!run.empty()) emitRun(run, colour, tag, underline, runUnits);
            newLine();
            run.assign(p, n);
            runUnits = w;
        } else {
            run.append(p, n);
            runUnits += w;
        }
        // Counted after the wrap check, since newLine has just set the length to 0 and the wrapped
        // character is the first on its line.
        m_curLineLength += w;
        p += n;
        left -= n;
    }
    if (!run.empty()) emitRun(run, colour, tag, underline, runUnits);
}

void CCSRichText::emitRun(const std::string& run, unsigned int colour, int tag, bool underline, unsigned int units) {
    Label* label = Label::create();
    if (!label) return;
    // The size is limited to 0 to 4096 and cut to a whole number before use, so 20.7 draws at 20.
    const int fontSize = static_cast<int>(std::max(std::min(m_fontSize, 4096.0f), 0.0f));
    label->setFontName(m_fontName);
    label->setFontSize(static_cast<float>(fontSize));
    if (m_labelStroke) label->enableStroke(ccc3(0, 0, 0), 1);
    label->setAnchorPoint(CCPoint(0, 0));
    label->setColor(richTextColour(colour));
    label->setText(run);
    label->setTag(tag);
    // The underline is a second label with one underscore per unit: a run of 7 units gets 7. As a
    // child of the text it moves with it and is not an element of its own.
    if (underline && units > 0) {
        Label* bar = Label::create();
        if (bar) {
            bar->setFontName(m_fontName);
            bar->setFontSize(static_cast<float>(fontSize));
            bar->setColor(richTextColour(colour));
            bar->setAnchorPoint(CCPoint(0, 0));
            bar->setText(std::string(units, '_'));
            label->addChild(bar);
        }
    }
    CCS_RICH_TEXT_ELEMENT element;
    element.type = CCS_ATLAS_TYPE_LABEL;
    element.node = label;
    // The label has no parent until assembleLine, so this reference keeps it alive; deleteSegment
    // or the destructor gives it back.
    label->retain();
    lastLine()->elements.push_back(element);
}

void CCSRichText::insertPicture(Widget* wrapper, int units, int tag, CCS_ATLAS_TYPE type) {
    wrapper->setTag(tag);
    const unsigned int u = units > 0 ? static_cast<unsigned int>(units) : 0u;
    if (m_maxLineLength != 0) {
        // The sum stops at the largest value instead of wrapping round, which would make a full
        // line look empty.
        m_curLineLength = (m_curLineLength > UINT_MAX - u) ? UINT_MAX : m_curLineLength + u;
        // A picture is not split: with a budget of 20 and 18 used, one of 4 units makes 22 and
        // moves to a new line, which then has 4 used. One wider than the budget still gets placed.
        if (m_curLineLength > m_maxLineLength) {
            newLine();
            m_curLineLength = u;
        }
    }
    wrapper->setAnchorPoint(CCPoint(0, 0));
    CCS_RICH_TEXT_ELEMENT element;
    element.type = type;
    element.node = wrapper;
    wrapper->retain();
    lastLine()->elements.push_back(element);
}

Widget* CCSRichText::askFace(const std::string& name) {
    Widget* face = nullptr;
    // While set, appending, clearing and reloading return at once, which protects the segment
    // being filled from the code called below.
    m_askingFace = true;
    // A native listener takes precedence; the script handler is asked only when there is none.
    if (m_parseTarget && m_parseSelector) {
        face = (m_parseTarget->*m_parseSelector)(name.c_str());
    } else if (m_parseFaceHandler) {
        LuaStackGuard guard;
        if (guard) {
            lua_State* L = guard.stack()->getLuaState();
            guard.stack()->pushString(name.data(), static_cast<int>(name.size()));
            if (_runLuaFunction(m_parseFaceHandler, 1, false) == 1) {
                tolua_Error err;
                const int top = lua_gettop(L);  // tolua++ checks want an absolute index
                // The script may return anything, so its type is checked before the pointer is
                // cast to a widget.
                if (isToluaUserValue(L, top) && tolua_isusertype(L, top, "Widget", 0, &err))
                    face = static_cast<Widget*>(toluaNativePointer(L, top));
                _finishRunLuaFunction(L);
            }
        }
    }
    m_askingFace = false;
    if (face && face->getParent()) face = nullptr;  // in use elsewhere: not a face
    return face;
}

void CCSRichText::insertFace(const RichTextItem& item) {
    CCObjectHold self(this);
    Widget* face = askFace(item.text);
    Widget* wrapper = face ? Widget::create() : nullptr;
    if (!wrapper) {
        // Without a face the name is shown in brackets: smile becomes [smile], with the item's
        // colour, tag and underline.
        insertText("[" + item.text + "]", item.colour, item.tag, item.underline);
        return;
    }
    const CCSize box = face->boundingBox().size;
    const CCPoint anchor = face->getAnchorPoint();
    // Puts the face's lower left corner on the wrapper's origin whatever its anchor is: a 40 by 40
    // face anchored at its centre goes to (20, 20).
    face->setPosition(CCPoint(box.width * anchor.x, box.height * anchor.y));
    wrapper->setSize(box);
    wrapper->addChild(face);
    insertPicture(wrapper, pictureUnits(box.width, m_letterBox.width, false), -1, CCS_ATLAS_TYPE_SPRITE);
}

void CCSRichText::insertImage(const RichTextItem& item) {
    ImageView* image = nullptr;
    if (item.imageType != 0) {
        // A picture from an atlas must have its frame in the cache already; an unknown frame or a
        // missing file drops the item without a trace in the text.
        if (!CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(item.text)) return;
        image = ImageView::create();
        if (image) image->loadTexture(item.text, UI_TEX_TYPE_PLIST);
    } else {
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        if (!files->isFileExist(files->fullPathForFilename(item.text))) return;
        image = ImageView::create();
        if (image) image->loadTexture(item.text, UI_TEX_TYPE_LOCAL);
    }
    Widget* wrapper = image ? Widget::create() : nullptr;
    if (!wrapper) return;
    image->setAnchorPoint(CCPoint(0.5f, 0.5f));
    image->setVisible(item.visible);
    image->setRotation(item.rotate);
    image->setScale(item.scale);
    // Measured after rotation and scale, so the box covers the picture as drawn: 40 wide at scale
    // 1.5 takes 60, and its centre goes to x = 30.
    const CCSize box = image->boundingBox().size;
    image->setPosition(CCPoint(box.width * 0.5f, box.height * 0.5f));
    image->setTag(kRichTextInnerTag);
    wrapper->setSize(box);
    wrapper->addChild(image);
    insertPicture(wrapper, pictureUnits(box.width, m_letterBox.width, true), item.tag, CCS_ATLAS_TYPE_SPRITE);
}

void CCSRichText::insertArmature(const RichTextItem& item) {
    CCArmatureEx* armature =
        item.xmlFormat
            ? CCArmatureEx::createFromXML(item.armatureName.c_str(), item.text.c_str(), item.plist.c_str(), false)
            : CCArmatureEx::createFromJson(item.armatureName.c_str(), item.text.c_str(), false);
    Widget* wrapper = armature ? Widget::create() : nullptr;
    if (!wrapper) return;
    // The animation must be running before the box is taken, so that the bones are measured in its
    // first pose.
    armature->playAnimation(item.animation.c_str(), true);
    armature->setVisible(item.visible);
    armature->setRotation(item.rotate);
    armature->setScale(item.scale);
    // Placed so that its drawn box starts at the wrapper's origin.
    const CCRect own = richTextArmatureBox(armature);
    // The box is in the armature's own space, so the scale is applied by hand. A box starting at
    // (−30, 0), 60 by 80, at scale 0.5 gives a 30 by 40 wrapper and puts the armature at (15, 0).
    const CCSize box(own.size.width * item.scale, own.size.height * item.scale);
    armature->setPosition(CCPoint(-own.origin.x * item.scale, -own.origin.y * item.scale));
    armature->setTag(kRichTextInnerTag);
    wrapper->setSize(box);
    wrapper->addNode(armature);
    insertPicture(wrapper, pictureUnits(box.width, m_letterBox.width, true), item.tag, CCS_ATLAS_TYPE_ARMATURE);
}

// ---------------------------------------------------------------- layout

void CCSRichText::computeSegmentSize(CCS_RICH_TEXT_SEGMENT* segment) {
    // Measures without placing: a line is as wide as its elements together and as high as the
    // tallest. Line spacing is added later, in assembleSegment.
    float height = 0, width = 0, contentHeight = 0, contentWidth = 0;
    for (CCS_RICH_TEXT_LINE* line : segment->lines) {
        float w = 0, h = 0;
        for (const CCS_RICH_TEXT_ELEMENT& e : line->elements) {
            if (!e.node) continue;
            const CCSize box = e.node->boundingBox().size;
            w += box.width;
            h = std::max(h, box.height);
        }
        line->rect.size = CCSize(w, h);
        height += h;
        width = std::max(width, w);
        // The prefix counts for the segment but not for the body, as the bubble surrounds the body
        // alone.
        if (line != segment->prefixLine) {
            contentHeight += h;
            contentWidth = std::max(contentWidth, w);
        }
    }
    // The header stands beside the text, so it adds to the width but only sets a least height:
    // text of 100 by 50 with a 40 by 60 header gives 140 by 60.
    if (segment->header) {
        const CCSize box = segment->header->boundingBox().size;
        height = std::max(height, box.height);
        width += box.width;
    }
    segment->rect.size = CCSize(width, height);
    segment->contentRect.size = CCSize(contentWidth, contentHeight);
}

void CCSRichText::assembleLine(CCS_RICH_TEXT_LINE* line, float x, float y) {
    // Elements start at whole x positions, cut again after each one: from 41, an element 20.6 wide
    // puts the next at 61, not 61.6.
    float cx = std::trunc(x);
    float sum = 0;
    for (CCS_RICH_TEXT_ELEMENT& e : line->elements) {
        if (!e.node) continue;
        e.node->setPosition(CCPoint(cx, y));
        if (!e.node->getParent()) m_content->addChild(e.node);
        // Taken after the element has its place, in the content's space; elementAt compares
        // touches with this stored box.
        e.rect = e.node->boundingBox();
        sum += e.rect.size.width;
        cx = std::trunc(cx + e.rect.size.width);
    }
    line->rect = CCRect(x, y, sum, line->rect.size.height);
}

void CCSRichText::assembleSegment(CCS_RICH_TEXT_SEGMENT* segment, float ox, float oy, unsigned int spacing) {
    // The point (ox, oy) is the segment's upper left corner, or the upper right one for the user's
    // own messages. d grows by each line's height and spacing and is the distance below oy.
    const float s = static_cast<float>(spacing);
    float x = ox;
    float indent = 0;
    if (Widget* header = segment->header) {
        if (!header->getParent()) m_content->addChild(header);
        const CCPoint anchor = header->getAnchorPoint();
        const CCSize box = header->boundingBox().size;
        if (segment->isSelf) {
            header->setPosition(CCPoint(ox - box.width * anchor.x, oy - box.height * anchor.y));
            // The text starts beyond the header and the gap of 33: with a header 50 wide and ox =
            // 8, another person's text begins at 8 + 83 = 91. For own messages the same distance
            // goes to the left.
            x = ox - (box.width + kRichTextHeaderGap);
        } else {
            header->setPosition(CCPoint(ox + box.width * anchor.x, oy - box.height * anchor.y));
            x = ox + (box.width + kRichTextHeaderGap);
        }
        indent = kRichTextHeaderIndent;
    }
    float d = 0, bodySum = 0;
    float minX = x;
    bool anyBody = false;
    for (CCS_RICH_TEXT_LINE* line : segment->lines) {
        const bool isPrefix = line == segment->prefixLine;
        d += line->rect.size.height;
        float lx = x;
        float ly = oy - d;
        // Own body lines share one left edge, set by the widest of them, so the block sits at the
        // right while its lines stay aligned on the left. The prefix is aligned to the right by
        // its own width.
        if (segment->isSelf) lx -= isPrefix ? line->rect.size.width : segment->contentRect.size.width;
        if (isPrefix) ly += 10;
        assembleLine(line, lx, ly);
        d += s;
        if (!isPrefix) {
            minX = anyBody ? std::min(minX, lx) : lx;
            anyBody = true;
            bodySum += line->rect.size.height + s;
        }
    }
    float total, body;
    if (segment->lines.empty()) {
        total = s + segment->rect.size.height;
        body = s + segment->contentRect.size.height;
    } else {
        // The loop adds spacing after the last line too, and this takes it off: lines of 20 and 30
        // with spacing 4 make d = 58 and a total of 54.
        total = d - s;
        body = bodySum - s;
    }
    if (segment->bubble) {
        total += 20;
        body += 20;
    }
    const float width = segment->rect.size.width;
    // The height is never less than the measured one, so a tall header beside one short line does
    // not reach into the next message.
    const float H = std::max(segment->rect.size.height, total);
    segment->rect = CCRect(segment->isSelf ? ox - (indent + width) : ox, oy - H, indent + width, H);
    const float contentWidth = segment->contentRect.size.width;
    segment->contentRect = CCRect(minX, oy - total, contentWidth, body);
    if (ImageView* bubble = segment->bubble) {
        // The low z-order keeps the bubble behind the text, which is added at a higher one.
        if (!bubble->getParent()) m_content->addChild(bubble, -100);
        float bubbleHeight = total + 20;
        // The prefix stands above the bubble, so its line and the spacing after it are taken off
        // the height.
        if (segment->prefixLine) bubbleHeight -= s + segment->prefixLine->rect.size.height;
        bubble->setSize(CCSize(contentWidth + 60, bubbleHeight));
        bubble->setPosition(CCPoint(segment->contentRect.origin.x + segment->contentRect.size.width * 0.5f,
                                    segment->contentRect.origin.y + segment->contentRect.size.height * 0.5f + 10));
    }
    // From now on reloadData uses the stored rectangle and does not lay this segment out again,
    // even if the widget's size changes.
    segment->assembled = true;
}

void CCSRichText::reloadData() {
    if (m_askingFace) return;
    CCObjectHold self(this);
    // How far the reader has scrolled up from the bottom. It must be taken before m_contentRect
    // changes below; beyond m_checkMoveDist the position is kept, so new messages do not pull the
    // reader away from old ones.
    const float scrolledUp = (kRichTextMargin - m_contentRect.origin.y) - m_content->getPositionY();
    const bool keepBottom = !(scrolledUp > m_checkMoveDist);
    m_curLineLength = 0;
    m_contentSize = CCSize();
    // Segments over the limit are passed over here and deleted by trimSegments below, so they do
    // not count in the content size.
    const size_t start = m_segments.size() > m_maxRowCount ? m_segments.size() - m_maxRowCount : 0;
    int cursorY = -8;
    const unsigned int spacing =
        m_verticalSpacing > 0 ? static_cast<unsigned int>(std::min(m_verticalSpacing, 65535.0f)) : 0u;
    const float width = getSize().width;
    for (size_t i = start; i < m_segments.size(); ++i) {
        CCS_RICH_TEXT_SEGMENT* segment = m_segments[i];
        if (segment->assembled) {
            // A placed segment stays where it is and only moves the cursor to its lower edge less
            // the gap. After old messages are trimmed the rest keep their positions, and y goes on
            // falling.
            cursorY = static_cast<int>(segment->rect.origin.y - m_segmentSpacing);
        } else {
            computeSegmentSize(segment);
            const float ox = segment->isSelf ? width - kRichTextMargin : kRichTextMargin;
            assembleSegment(segment, ox, static_cast<float>(cursorY), spacing);
            if (segment->bubble) segment->bubble->setVisible(m_showBubble);
            // From −8, a segment 40 high with a gap of 10 puts the next top at −58.
            cursorY = static_cast<int>(cursorY - (m_segmentSpacing + segment->rect.size.height));
        }
        m_contentSize.width = std::max(m_contentSize.width, segment->rect.size.width);
        m_contentSize.height += m_segmentSpacing + segment->rect.size.height;
    }
    // The last segment has no gap after it, so one is taken off the height and added back to the
    // cursor below; in the case above the content's lower edge is −48.
    if (start < m_segments.size()) m_contentSize.height -= m_segmentSpacing;
    m_contentRect = CCRect(kRichTextMargin, static_cast<float>(static_cast<int>(cursorY + m_segmentSpacing)),
                           m_singleRow ? m_contentSize.width : width, m_contentSize.height);
    trimSegments();
    // The row takes the size of its content plus a margin of 8 on each side.
    if (m_singleRow) setSize(CCSize(m_contentRect.size.width + 16, m_contentRect.size.height + 16));
    if (keepBottom) updateTextShow();
}

// ---------------------------------------------------------------- show positions

float CCSRichText::showBottomY() const { return kRichTextMargin - m_contentRect.origin.y; }

float CCSRichText::showTopY() const {
    // The height less the depth of the lower edge tells how far down the first message starts. In
    // a view of 200, content 500 high with its lower edge at −508 gives 200 − 16 + 8 = 192, while
    // showBottomY gives 516: the content scrolls between these two.
    return getSize().height - 16 - (m_contentRect.size.height - std::fabs(m_contentRect.origin.y));
}

void CCSRichText::updateTextShow() {
    m_content->setPosition(CCPoint(0, m_showFromTop ? getSize().height : showBottomY()));
}

void CCSRichText::showBottom() { updateTextShow(); }

void CCSRichText::showTop() { m_content->setPosition(CCPoint(0, showTopY())); }

void CCSRichText::showPercent(float percent) {
    // Content that fits has nothing to scroll, so its position is left alone.
    if (!(m_contentRect.size.height > getSize().height)) return;
    const float p = std::isnan(percent) ? 0.0f : std::max(0.0f, std::min(percent, 100.0f));
    const float bottom = showBottomY();
    // 0 percent is the bottom and 100 the top: between 516 and 192, 50 percent gives 516 − 324 ×
    // 0.5 = 354.
    m_content->setPosition(CCPoint(8, bottom - std::fabs(showTopY() - bottom) * p / 100.0f));
}

void CCSRichText::adapterContent() {
    // Uses the size found by the last reloadData, so that must have run first.
    setSize(CCSize(m_contentSize.width + 8, m_contentSize.height + 16));
    updateTextShow();
}

// ---------------------------------------------------------------- touches

bool CCSRichText::hitTest(const CCPoint& worldPoint) const {
    // Measures the point from the middle of the widget: at 200 by 100 with the centre anchor set
    // by init, the box runs from (−100, −50) to (100, 50). Points hidden by a clipping parent do
    // not count.
    const CCSize& size = getSize();
    const CCPoint anchor = getAnchorPoint();
    CCPoint p = convertToNodeSpace(worldPoint);
    p = CCPoint(p.x - size.width * 0.5f, p.y - size.height * 0.5f);
    const CCRect rect(-size.width * anchor.x, -size.height * anchor.y, size.width, size.height);
    return rect.containsPoint(p) && clippingParentAreaContainPoint(worldPoint);
}

CCNode* CCSRichText::elementAt(const CCPoint& p, CCS_ATLAS_TYPE* type) const {
    // Null: inside a message but on none of its elements; this widget:
    // outside all messages.
    for (const CCS_RICH_TEXT_SEGMENT* segment : m_segments) {
        // A segment not yet assembled has no real place and cannot be hit. On a null result the
        // type is left as it was, so callers set it beforehand.
        if (!segment->assembled || !segment->rect.containsPoint(p)) continue;
        if (segment->lines.empty()) return nullptr;
        if (Widget* header = segment->header) {
            if (header->isVisible() && header->getParent() == m_content && header->boundingBox().containsPoint(p)) {
                *type = CCS_ATLAS_TYPE_HEADER;
                return header;
            }
        }
        for (const CCS_RICH_TEXT_LINE* line : segment->lines) {
            if (!line->rect.containsPoint(p)) continue;
            for (const CCS_RICH_TEXT_ELEMENT& e : line->elements) {
                if (e.node && e.node->isVisible() && e.rect.containsPoint(p)) {
                    *type = e.type;
                    return e.node;
                }
            }
            return nullptr;
        }
        return nullptr;
    }
    *type = CCS_ATLAS_TYPE_DEFAULT;
    return const_cast<CCSRichText*>(this);
}

bool CCSRichText::onTouchBegan(CCTouch* touch, CCEvent* event) {
    CCObjectHold self(this);
    if (!Layout::onTouchBegan(touch, event)) return false;
    m_scrollStep = CCPoint();
    m_moved = false;
    m_recording = true;
    m_elapsed = 0;
    const CCPoint world = touch->getLocation();
    m_lastTouch = world;
    m_startTouch = world;
    m_endTouch = world;
    m_touchTarget = nullptr;
    // The bounding box is in the parent's space, so the touch is converted to that space before
    // the test.
    const CCPoint inParent = getParent() ? getParent()->convertToNodeSpace(world) : world;
    if (boundingBox().containsPoint(inParent)) {
        CCS_ATLAS_TYPE type = CCS_ATLAS_TYPE_DEFAULT;
        m_touchTarget = elementAt(m_content->convertToNodeSpace(world), &type);
        m_touchTargetType = type;
    }
    return true;
}

void CCSRichText::onTouchMoved(CCTouch* touch, CCEvent* event) {
    CCObjectHold self(this);
    Layout::onTouchMoved(touch, event);
    m_moved = true;
    // The finger takes over from a glide still under way.
    m_inertiaAttenuated = false;
    if (!touch || !(m_contentRect.size.height > getSize().height)) return;
    const CCPoint world = touch->getLocation();
    const float dy = world.y - m_lastTouch.y;
    const float y = m_content->getPositionY() + dy;
    // The content may be pulled 100 past either end. A step beyond that is dropped without moving
    // m_lastTouch, so the content follows again once the finger is back within reach.
    if (showTopY() - 100 < y && y < showBottomY() + 100) {
        m_content->setPositionY(y);
        m_lastTouch = world;
    }
}

void CCSRichText::onTouchEnded(CCTouch* touch, CCEvent* event) {
    CCObjectHold self(this);
    Layout::onTouchEnded(touch, event);
    m_recording = false;
    const CCPoint world = touch ? touch->getLocation() : m_lastTouch;
    m_endTouch = world;
    // Read after the base call: if that led to messages being cleared, deleteSegment has already
    // set the target to null.
    CCNode* target = m_touchTarget;
    if (!target) {
        endRecordSlidAction();
    } else if (target == this) {
        if (m_moved)
            endRecordSlidAction();
        else
            reportClick(this, CCS_ATLAS_TYPE_DEFAULT, world);
    } else if (hitTest(world)) {
        CCS_ATLAS_TYPE type = CCS_ATLAS_TYPE_DEFAULT;
        // Looked up afresh, so a click counts only when the touch ends on the element it began on.
        if (elementAt(m_content->convertToNodeSpace(world), &type) == target) reportClick(target, type, world);
    }
    m_touchTarget = nullptr;
}

void CCSRichText::onTouchCancelled(CCTouch* touch, CCEvent* event) {
    CCObjectHold self(this);
    Layout::onTouchCancelled(touch, event);
    // A cancelled touch ends the timing and gives neither a click nor a glide.
    m_recording = false;
    m_touchTarget = nullptr;
}

void CCSRichText::reportClick(CCNode* node, CCS_ATLAS_TYPE type, const CCPoint& world) {
    // Either call may clear the view or remove this widget: both stay alive.
    CCObjectHold self(this);
    CCObjectHold held(node);
    const CCPoint local = convertToNodeSpace(world);
    const int tag = node ? node->getTag() : -1;
    if (m_clickTarget && m_clickSelector) (m_clickTarget->*m_clickSelector)(node, type, local.x, local.y, tag);
    // Read after the native listener has run, as that may have replaced or removed the script
    // handler. The script gets the node, x, y, type and tag, in this order; the point is in this
    // widget's space.
    const int handler = m_clickHandler;
    if (!handler) return;
    LuaStackGuard guard;
    if (!guard) return;
    LuaStack* stack = guard.stack();
    stack->pushObject(node, "Widget");
    stack->pushFloat(local.x);
    stack->pushFloat(local.y);
    stack->pushInt(type);
    stack->pushInt(tag);
    stack->executeFunctionByHandler(handler, 5);
}

// ---------------------------------------------------------------- inertia

void CCSRichText::endRecordSlidAction() {
    // The speed is a division by the touch time, so touches of 0.016 seconds or less start
    // nothing.
    if (m_elapsed <= 0.016f || !(m_contentRect.size.height > getSize().height)) return;
    const float y = m_content->getPositionY();
    const float bottom = showBottomY(), top = showTopY();
    // Content pulled past an end moves back to that end in 0.2 seconds instead of gliding on.
    if (y > bottom || y < top) {
        m_content->stopActionByTag(kRichTextMoveActionTag);
        CCMoveTo* back = CCMoveTo::create(0.2f, CCPoint(m_content->getPositionX(), y > bottom ? bottom : top));
        back->setTag(kRichTextMoveActionTag);
        m_content->runAction(back);
        return;
    }
    const float releaseY = m_endTouch.y;
    // The mean speed over the whole touch, at most 1000: 300 points in 0.5 seconds give 600, while
    // in 0.2 seconds they would give 1500 and are cut to 1000.
    m_inertiaSpeed = std::min(std::fabs(releaseY - m_startTouch.y) / m_elapsed, 1000.0f);
    m_inertiaDirection = releaseY < m_startTouch.y ? CCPoint(0, -1) : CCPoint(0, 1);
    // Speed lost per second: a glide at 600 comes to rest after 0.6 seconds and about 180 points.
    m_inertiaAcceleration = -1000;
    m_elapsed = 0;
    m_inertiaTime = 0;
    m_inertiaAttenuated = true;
}

void CCSRichText::update(float dt) {
    Layout::update(dt);
    if (m_recording) m_elapsed += dt;
    if (!m_inertiaAttenuated) return;
    const float t = m_inertiaTime;
    if (m_inertiaSpeed + m_inertiaAcceleration * (t + dt) <= 0) {
        m_inertiaAttenuated = false;
        return;
    }
    // The distance covered between t and t + dt under steady braking, so the frame rate does not
    // change the path. With speed 600, t = 0 and dt = 0.1 it is (600 − 50) × 0.1 = 55.
    const float step = (m_inertiaSpeed + m_inertiaAcceleration * (2 * t + dt) * 0.5f) * dt;
    const float y = m_content->getPositionY() + m_inertiaDirection.y * step;
    // A step that would pass an end is not taken, and the glide stops where it is.
    if (y < showTopY() || y > showBottomY()) {
        m_inertiaAttenuated = false;
        return;
    }
    m_content->setPositionY(y);
    m_scrollStep = CCPoint(0, m_inertiaDirection.y * step);
    m_inertiaTime = t + dt;
}
