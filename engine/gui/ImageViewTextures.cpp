/*
 * Gives image-showing widgets one way to make, load, measure and fit a renderer, whether it is a
 * plain or a nine-slice sprite. Loads are requested with a shared arrival object as target, not
 * the widget. When the image arrives, that object looks up the renderer's present parent and tells
 * it, if it is a WidgetTextureClient, so that it can measure and fit again.
 */
#include "engine/gui/ImageViewTextures.h"

#include "engine/base/CCTypeCast.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"

namespace engine {

namespace {

// The hook's target for every widget request: it lives for the whole
// process and finds the widget through the renderer.
class WidgetTextureArrival : public CCObject {
public:
    static WidgetTextureArrival* shared() {
        static WidgetTextureArrival* arrival = new WidgetTextureArrival();  // never freed
        return arrival;
    }
    void arrived(CCNode* renderer) {
        if (!renderer) return;
        Widget* widget = cachedCast<Widget>(renderer->getParent());
        // The renderer may have been taken off its widget while the image was loading; such an
        // arrival is dropped.
        if (!widget || !widget->isRendererNode(renderer)) return;
        if (auto* client = cachedCast<WidgetTextureClient>(widget)) {
            // The client may run listener code; keep both alive across it.
            widget->retain();
            renderer->retain();
            client->rendererTextureArrived(renderer);
            renderer->release();
            widget->release();
        }
    }
};

}  // namespace

CCNode* widgetCreateImageRenderer(bool scale9) {
    if (scale9) return CCScale9Sprite::create();
    return CCSprite::create();
}

bool widgetLoadRendererTexture(CCNode* renderer, const std::string& name, TextureResType type,
                               const CCRect& capInsets) {
    if (!renderer || name.empty()) return false;
    WidgetTextureArrival* arrival = WidgetTextureArrival::shared();
    CallNodeFn done = VORN_CALL_NODE(WidgetTextureArrival::arrived);
    if (auto* nine = cachedCast<CCScale9Sprite>(renderer)) {
        // The preferred size is saved around the init call, so that a new image does not undo the
        // size the widget gave it. A size that is not positive counts as unset and is not put
        // back.
        CCSize preferred = nine->getPreferredSize();
        bool ok = type == UI_TEX_TYPE_PLIST ? nine->initWithSpriteFrameNameAsync(name, arrival, done)
                                            : nine->initWithFileAsync(name, arrival, done);
        nine->setCapInsets(capInsets);
        if (preferred.width > 0 && preferred.height > 0) nine->setPreferredSize(preferred);
        return ok;
    }
    if (auto* sprite = cachedCast<CCSprite>(renderer)) {
        // The anchor is likewise carried over the init call, so that a new image does not shift
        // the sprite.
        CCPoint anchor = sprite->getAnchorPoint();
        bool ok = type == UI_TEX_TYPE_PLIST ? sprite->initWithSpriteFrameNameAsync(name, arrival, done)
                                            : sprite->initWithFileAsync(name, arrival, done);
        sprite->setAnchorPoint(anchor);
        return ok;
    }
    return false;
}

CCSize widgetImageRendererSize(CCNode* renderer) {
    if (!renderer) return CCSize();
    // The image's own size is wanted here, not the stretched one that setPreferredSize gives a
    // nine-slice sprite.
    if (auto* nine = cachedCast<CCScale9Sprite>(renderer)) return nine->getOriginalSize();
    return renderer->getContentSize();
}

// A plain sprite is stretched by scale: an image of 50 x 20 in a widget of 100 x 100 gets scales 2
// and 5. A nine-slice sprite stays at scale 1 and takes 100 x 100 as its preferred size, which
// keeps its corners unstretched. Both are placed at the widget's centre, here (50, 50).
void widgetFitImageRenderer(CCNode* renderer, bool ignoreSize, const CCSize& widgetSize) {
    if (!renderer) return;
    CCSize natural = widgetImageRendererSize(renderer);
    if (auto* nine = cachedCast<CCScale9Sprite>(renderer)) {
        nine->setScale(1);
        // An image that has not arrived may measure zero; the test keeps that from becoming a
        // divisor below.
        nine->setPreferredSize(ignoreSize ? natural : widgetSize);
    } else if (ignoreSize || natural.width <= 0 || natural.height <= 0) {
        renderer->setScale(1);
    } else {
        renderer->setScaleX(widgetSize.width / natural.width);
        renderer->setScaleY(widgetSize.height / natural.height);
    }
    renderer->setPosition(CCPoint(widgetSize.width * 0.5f, widgetSize.height * 0.5f));
}

// Does nothing for a plain sprite, so callers need not check the kind first.
void widgetSetRendererCapInsets(CCNode* renderer, const CCRect& capInsets) {
    if (auto* nine = cachedCast<CCScale9Sprite>(renderer)) nine->setCapInsets(capInsets);
}

}  // namespace engine
