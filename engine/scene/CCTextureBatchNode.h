#pragma once
// What the batch nodes (sprites, particles) share: a node drawing quads of
// one texture from its own texture atlas in one call, with a blend function
// (premultiplied alpha by default; alpha blending for a texture without
// premultiplied alpha).
//
// References: the node holds its atlas, which holds one reference on the
// texture. Main thread only.
#include <string>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNode.h"

namespace engine {

class CCTexture2D;
class CCTextureAtlas;

class CCTextureBatchNode : public CCNode, public CCBlendProtocol {
public:
    ~CCTextureBatchNode() override;

    CCTextureAtlas* getTextureAtlas() const { return m_atlas; }
    CCTexture2D* getTexture() const;

protected:
    CCTextureBatchNode();

    // A new atlas of `capacity` quads on the texture replaces the current
    // one, and the blend function follows the texture. False (the current
    // atlas kept) when the atlas cannot be made.
    bool adoptTexture(CCTexture2D* texture, unsigned int capacity);
    // The texture of an image file from the texture cache; null with the log
    // line "<kind>: cannot load "<file>"" when the name is empty or the
    // image cannot be loaded.
    static CCTexture2D* loadBatchTexture(const std::string& file, const char* kind);

    CCTextureAtlas* m_atlas = nullptr;  // retained
};

}  // namespace engine
