/*
 * Builds sprite frames and manages their texture reference: the creators, initWithTexture and copy
 * all set the texture through setTexture, and the destructor gives the reference up.
 */
#include "engine/textures/CCSpriteFrame.h"

#include "engine/textures/CCTexture2D.h"

namespace engine {

CCSpriteFrame::~CCSpriteFrame() { safeRelease(m_texture); }

// Treats the rectangle as an untrimmed, unrotated image: zero offset and an original size equal to
// the rectangle's.
CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect) {
    return createWithTexture(texture, rect, false, CCPoint(), rect.size);
}

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                                const CCPoint& offset, const CCSize& originalSize) {
    CCSpriteFrame* f = new CCSpriteFrame();
    return autoreleasedIf(f, f->initWithTexture(texture, rect, rotated, offset, originalSize));
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                                    const CCSize& originalSize) {
    // Refused before any field changes, so a failed call leaves the frame as it was.
    if (!texture) return false;
    setTexture(texture);
    m_rect = rect;
    m_rotated = rotated;
    m_offset = offset;
    m_originalSize = originalSize;
    return true;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture) { setRetained(m_texture, texture); }

CCObject* CCSpriteFrame::copy() const {
    CCSpriteFrame* f = new CCSpriteFrame();
    // Goes through setTexture so that the copy takes its own reference, which its destructor will
    // release.
    f->setTexture(m_texture);
    f->m_rect = m_rect;
    f->m_rotated = m_rotated;
    f->m_offset = m_offset;
    f->m_originalSize = m_originalSize;
    return f;
}

}  // namespace engine
