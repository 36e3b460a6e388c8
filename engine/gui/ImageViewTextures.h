#pragma once
// Texture loading and fitting shared by the widget kinds that show images
// (image view, button, check box, loading bar, slider).
//
// A renderer is a CCSprite or, for nine-slice kinds, a CCScale9Sprite, kept
// as a renderer node of its widget. widgetLoadRendererTexture fills it from
// a file (UI_TEX_TYPE_LOCAL) or a sprite-frame name of the sprite-frame cache
// (UI_TEX_TYPE_PLIST). While the loader's asynchronous mode is on (see
// engine/textures/CCAsyncImageHook.h) the request goes through the hook: the
// renderer stays empty until the loader fills it, and then the widget that
// holds the renderer at that time hears rendererTextureArrived(renderer).
//
// The completion never reaches a destroyed widget: the hook's target is one
// process-wide object that acts through the renderer (which the pending
// request retains). A renderer whose widget is gone, or that its widget has
// replaced meanwhile, has no widget parent any more, and nothing is called.
//
// Fitting: a renderer sits at the centre of its widget's content with a
// centred anchor unless a kind places it otherwise. While the widget
// ignores content adaptation the image keeps its natural size; otherwise a
// plain sprite is scaled to the widget's size and a nine-slice sprite gets
// it as its preferred size. Main thread only.
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/gui/GuiConstants.h"

namespace engine {

class CCNode;

// Implemented by the kinds; called when an asynchronous texture arrives.
class WidgetTextureClient {
public:
    virtual ~WidgetTextureClient() = default;
    virtual void rendererTextureArrived(CCNode* renderer) = 0;
};

// A new autoreleased renderer: a CCScale9Sprite when scale9, else a CCSprite.
CCNode* widgetCreateImageRenderer(bool scale9);
// Loads the texture (see above); an empty name does nothing and gives false.
// A nine-slice renderer gets the cap insets. True when a texture was asked
// for (it may still be on its way).
bool widgetLoadRendererTexture(CCNode* renderer, const std::string& name, TextureResType type,
                               const CCRect& capInsets = CCRect());
// The natural size of what the renderer shows (a nine-slice sprite's
// original size, a sprite's content size); zero while empty.
CCSize widgetImageRendererSize(CCNode* renderer);
// Fits the renderer as described above and places it at the centre.
void widgetFitImageRenderer(CCNode* renderer, bool ignoreSize, const CCSize& widgetSize);
// Sets the cap insets of a nine-slice renderer (no-op for a plain sprite).
void widgetSetRendererCapInsets(CCNode* renderer, const CCRect& capInsets);

}  // namespace engine
