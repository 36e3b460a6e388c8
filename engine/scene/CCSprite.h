#pragma once
// A sprite: a node that shows a rectangle of a texture.
//
// Geometry: the content size is the untrimmed size of what it shows (the
// texture rect's size, or the frame's original size); the rect is placed
// inside it by the frame's offset (trimmed frames). The quad (getQuad) is
// computed in node space whenever the rect, offset, flips, colour or opacity
// change: corners bl, br, tl, tr with positions, texture coordinates (0..1
// over the texture, v down from the top row; rotated frames are read turned
// back) and the displayed colour (premultiplied by the displayed opacity
// when opacity-modifies-RGB, which follows the texture's premultiplied
// flag). draw() logs one triangle strip of the quad in world space with the
// sprite's program (ShaderPositionTextureColor unless set), its texture and
// its blend function.
//
// References: the sprite holds exactly one reference on the texture it
// shows (none when empty), and none on a frame it was made from.
//
// Blend function: updateBlendFunc() (virtual) runs when the texture changes:
// premultiplied textures blend (ONE, ONE_MINUS_SRC_ALPHA), others
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA); a subclass that overrides it makes its
// own choice. setBlendFunc sets it until the next texture change.
//
// Re-initialising: the init functions may run again on a live sprite (the
// asynchronous loader does): they replace texture, rect, offset and flips
// and reset the anchor point to the centre; the reinit functions do the
// same keeping the anchor point. Colour, opacity, position, children and
// parent are never touched by them.
//
// Asynchronous initialisers: see CCAsyncImageHook.h. Main thread only.
#include <string>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;

class CCSprite : public CCNodeRGBA, public CCBlendProtocol {
public:
    CCSprite();
    ~CCSprite() override;

    // Autoreleased; null when the texture, file or frame cannot be had.
    static CCSprite* create();  // empty
    static CCSprite* create(const std::string& file);
    static CCSprite* create(const std::string& file, const CCRect& rect);
    static CCSprite* createWithTexture(CCTexture2D* texture);
    static CCSprite* createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated = false);
    static CCSprite* createWithSpriteFrame(CCSpriteFrame* frame);
    static CCSprite* createWithSpriteFrameName(const std::string& name);

    // Empty: no texture, zero rect.
    bool init() override;
    virtual bool initWithTexture(CCTexture2D* texture);
    virtual bool initWithTexture(CCTexture2D* texture, const CCRect& rect);
    virtual bool initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated);
    // Through the texture cache; false (logged) when it cannot be loaded.
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithFile(const std::string& file, const CCRect& rect);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
    // Through the sprite-frame cache; false when the frame is unknown.
    virtual bool initWithSpriteFrameName(const std::string& name);
    // Keeping the anchor point.
    bool reinitWithTexture(CCTexture2D* texture);
    bool reinitWithFile(const std::string& file);
    bool reinitWithSpriteFrame(CCSpriteFrame* frame);

    // Immediate when no asynchronous mode is on, or when the texture (the
    // frame) is cached already: as initWithFile (false when it cannot be
    // loaded) or initWithSpriteFrameName, and no callback. Otherwise the
    // request goes to the installed hook and the result is true; a sprite
    // that was never initialised starts empty (centred anchor), one that
    // was keeps showing what it shows until the loader re-initialises it.
    virtual bool initWithFileAsync(const std::string& file, CCObject* target, CallNodeFn operation);
    virtual bool initWithSpriteFrameNameAsync(const std::string& name, CCObject* target, CallNodeFn operation);

    CCTexture2D* getTexture() const { return m_texture; }
    // Retains the new texture first; runs updateBlendFunc().
    virtual void setTexture(CCTexture2D* texture);

    void setTextureRect(const CCRect& rect);
    // rect in texture pixels (for rotated: the unrotated size), untrimmed
    // size becomes the content size.
    virtual void setTextureRect(const CCRect& rect, bool rotated, const CCSize& untrimmedSize);
    const CCRect& getTextureRect() const { return m_rect; }
    bool isTextureRectRotated() const { return m_rectRotated; }
    // The offset of the rect's centre from the content's centre (y up).
    const CCPoint& getOffsetPosition() const { return m_offsetPosition; }

    virtual void setDisplayFrame(CCSpriteFrame* frame);
    virtual bool isFrameDisplayed(CCSpriteFrame* frame) const;
    // A new autoreleased frame describing what the sprite shows (null when
    // empty).
    CCSpriteFrame* displayFrame() const;

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    void setBlendFunc(const ccBlendFunc& blendFunc) override { m_blendFunc = blendFunc; }
    virtual void updateBlendFunc();

    // Colour and opacity (CCRGBAProtocol) recolour the quad.
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setOpacityModifyRGB(bool modify) override;

    const ccV3F_C4B_T2F_Quad& getQuad() const { return m_quad; }
    void draw() override;

    // Set by a batch node while the sprite is its child (null otherwise).
    CCSpriteBatchNode* getBatchNode() const { return m_batchNode; }
    void setBatchNode(CCSpriteBatchNode* batchNode) { m_batchNode = batchNode; }

protected:
    void updateQuadPositions();
    void updateTextureCoords();
    void updateColor();
    bool initSprite(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                    const CCSize& untrimmed);

    CCTexture2D* m_texture = nullptr;  // retained
    CCRect m_rect;
    bool m_rectRotated = false;
    CCPoint m_unflippedOffset;   // from the frame
    CCPoint m_offsetPosition;    // with flips
    bool m_flipX = false;
    bool m_flipY = false;
    ccV3F_C4B_T2F_Quad m_quad;
    CCSpriteBatchNode* m_batchNode = nullptr;  // not retained
    bool m_initialised = false;  // some init ran
};

}  // namespace engine
