#pragma once
// A sprite frame: a rectangle of a texture with its packing data.
//
// rect: where the frame's pixels are in the texture, with the frame's own
// (unrotated) width and height; a rotated frame is stored turned 90°
// clockwise, so it covers rect.size.height × rect.size.width texture pixels
// from rect.origin. offset: the trimmed rectangle's centre relative to the
// centre of the untrimmed image (y up). originalSize: the untrimmed size.
//
// The frame holds exactly one reference on its texture. Main thread.
#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {

class CCTexture2D;

class CCSpriteFrame : public CCObject {
public:
    CCSpriteFrame() = default;
    ~CCSpriteFrame() override;

    // Autoreleased; null for a null texture.
    static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect);
    static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                            const CCPoint& offset, const CCSize& originalSize);
    bool initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                         const CCSize& originalSize);

    CCTexture2D* getTexture() const { return m_texture; }
    void setTexture(CCTexture2D* texture);
    const CCRect& getRect() const { return m_rect; }
    void setRect(const CCRect& rect) { m_rect = rect; }
    // Pixels and points are the same here.
    const CCRect& getRectInPixels() const { return m_rect; }
    bool isRotated() const { return m_rotated; }
    void setRotated(bool rotated) { m_rotated = rotated; }
    const CCPoint& getOffset() const { return m_offset; }
    void setOffset(const CCPoint& offset) { m_offset = offset; }
    const CCSize& getOriginalSize() const { return m_originalSize; }
    void setOriginalSize(const CCSize& size) { m_originalSize = size; }

    // A new frame (count 1) on the same texture.
    CCObject* copy() const override;

private:
    CCTexture2D* m_texture = nullptr;  // retained
    CCRect m_rect;
    bool m_rotated = false;
    CCPoint m_offset;
    CCSize m_originalSize;
};

}  // namespace engine
