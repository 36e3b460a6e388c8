#pragma once
// A nine-slice sprite: a texture rectangle cut by its cap insets into nine
// pieces, laid out to fill the preferred size (the content size). The
// corners keep their size, the edges stretch along one axis and the centre
// along both.
//
// Cap insets are a rectangle in the sprite rectangle's own space (x right
// and y down from its top-left corner, unrotated): left cap = x, right cap =
// width of the rect − x − w, top cap = y, bottom cap = height − y − h. Zero
// insets (a zero rectangle) make the middle third the centre. Insets that
// reach outside the rectangle are clamped into it. When the preferred size
// is smaller than two caps, both caps shrink in proportion and the centre
// gets zero.
//
// The pieces (getPiece, in reading order from the top-left) keep their
// texture rectangle (texture pixels, rotated like the source rectangle) and
// their rectangle in node space (y up, origin at the lower-left corner).
// draw() logs the nine quads as one call with the texture.
//
// References: one on the texture while it shows one (none when empty).
// Main thread only.
#include <string>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;

class CCScale9Sprite : public CCNodeRGBA, public CCBlendProtocol {
public:
    enum Piece { kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight, kBottomLeft, kBottom, kBottomRight, kPieces };
    struct PieceRects {
        CCRect texture;  // texture pixels
        CCRect node;     // node space
    };

    CCScale9Sprite();
    ~CCScale9Sprite() override;

    // Autoreleased; null when the file or frame cannot be had.
    static CCScale9Sprite* create();  // empty
    static CCScale9Sprite* create(const std::string& file);
    static CCScale9Sprite* create(const std::string& file, const CCRect& rect, const CCRect& capInsets);
    static CCScale9Sprite* createWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets = CCRect());
    static CCScale9Sprite* createWithSpriteFrameName(const std::string& name, const CCRect& capInsets = CCRect());

    bool init() override;
    // A zero rect stands for the whole texture.
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect, const CCRect& capInsets);
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect, bool rotated,
                                   const CCRect& capInsets);
    virtual bool initWithFile(const std::string& file, const CCRect& rect, const CCRect& capInsets);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const CCRect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name);
    // As CCSprite's (CCAsyncImageHook.h, a sprite never initialised starts
    // empty); the immediate file case builds from a batch node of the file
    // (capacity 9) with empty rectangles.
    virtual bool initWithFileAsync(const std::string& file, CCObject* target, CallNodeFn operation);
    virtual bool initWithSpriteFrameNameAsync(const std::string& name, CCObject* target, CallNodeFn operation);

    const CCRect& getCapInsets() const { return m_capInsets; }
    void setCapInsets(const CCRect& capInsets);
    const CCSize& getPreferredSize() const { return m_preferredSize; }
    void setPreferredSize(const CCSize& size);
    void setContentSize(const CCSize& size) override;
    // The untrimmed size of the source rectangle.
    const CCSize& getOriginalSize() const { return m_originalSize; }

    CCTexture2D* getTexture() const { return m_texture; }
    const CCRect& getSpriteRect() const { return m_spriteRect; }
    bool isSpriteRectRotated() const { return m_rotated; }
    const PieceRects& getPiece(int piece) const { return m_pieces[piece]; }
    const ccV3F_C4B_T2F_Quad& getPieceQuad(int piece) const { return m_quads[piece]; }

    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void draw() override;

private:
    bool initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCSize& original,
                         const CCRect& capInsets);
    void layout();
    void updateQuads();

    CCTexture2D* m_texture = nullptr;  // retained
    CCRect m_spriteRect;
    bool m_rotated = false;
    CCSize m_originalSize;
    CCRect m_capInsets;
    CCSize m_preferredSize;
    PieceRects m_pieces[kPieces];
    ccV3F_C4B_T2F_Quad m_quads[kPieces];
    bool m_laying = false;
    bool m_initialised = false;  // some init ran
};

}  // namespace engine
