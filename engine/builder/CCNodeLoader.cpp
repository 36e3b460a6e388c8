/*
 * Builds engine nodes from the entries of a builder file and turns their JSON properties into
 * setter calls. Each loader makes a bare node in createCCNode and later fills that same node in
 * parseProperties, so the second call depends on the first. Loaders of derived node classes hand
 * the shared keys on to their parent loader, as the gradient loader does to the colour loader and
 * that one to the layer loader. Values come through the reader's typed reads, and a key that is
 * absent or of the wrong type leaves the node's current value alone.
 */
#include "engine/builder/CCNodeLoader.h"

#include "engine/builder/CCBFile.h"
#include "engine/builder/CCBReader.h"
#include "engine/control/CCControlButton.h"
#include "engine/extension/CCScrollView.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/menu/CCMenu.h"
#include "engine/menu/CCMenuItemSprite.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCSpriteFrameCache.h"

namespace engine {

namespace {
// Shared body of the loader() factories. The result is autoreleased, so a caller that keeps a
// loader must retain it.
template <class T>
T* builderLoader() {
    return autoreleasedIf(new T(), true);
}

// Colour and opacity of any coloured node.
void builderColorProps(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    // Colour is reached through the protocol rather than a node class, so one helper serves
    // layers, sprites and labels. A node without the protocol is left alone, and its colour keys
    // are not read.
    auto* rgba = dynamic_cast<CCRGBAProtocol*>(node);
    if (!rgba) return;
    ccColor3B c;
    int opacity = 0;
    if (reader->propColor(props, "color", c)) rgba->setColor(c);
    // Clamped before narrowing to eight bits: 300 becomes 255 and -5 becomes 0, where a bare cast
    // would wrap 300 round to 44.
    if (reader->propInt(props, "opacity", opacity))
        rgba->setOpacity(static_cast<uint8_t>(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity));
}

// Looks a frame up by name in the shared cache only; nothing is loaded here, so the frame must
// already be in the cache. A miss is logged here, and callers just test for null.
CCSpriteFrame* builderFrame(const std::string& name, CCBReader* reader) {
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (!f) reader->warn("no sprite frame '%s'", name.c_str());
    return f;
}

// An image node from "<key>" (a file) or "<key>Frame" (a sprite frame).
CCNode* builderImage(const rapidjson::Value& props, const char* key, CCBReader* reader) {
    std::string file, frame;
    std::string frameKey = std::string(key) + "Frame";
    // The frame key wins: for "normal", "normalFrame" is tried first. Once it holds a string the
    // file key is not consulted, even when the frame is unknown. A frame key of the wrong type
    // reads as absent, so the file key still gets its turn.
    if (reader->propString(props, frameKey.c_str(), frame)) {
        CCSpriteFrame* f = builderFrame(frame, reader);
        return f ? CCSprite::createWithSpriteFrame(f) : nullptr;
    }
    if (reader->propString(props, key, file)) {
        CCSprite* s = CCSprite::create(file);
        if (!s) reader->warn("image '%s' cannot be loaded", file.c_str());
        return s;
    }
    // Neither key was given, which is not an error, so nothing is logged.
    return nullptr;
}
}  // namespace

CCNodeLoader* CCNodeLoader::loader() { return builderLoader<CCNodeLoader>(); }
CCNode* CCNodeLoader::createCCNode(CCNode*, CCBReader*) { return CCNode::create(); }
// The plain loader has no keys of its own, so subclasses that derive straight from it have nothing
// to gain from calling it.
void CCNodeLoader::parseProperties(CCNode*, const rapidjson::Value&, CCBReader*) {}

// Each loader class needs its own loader(), since a static method is not virtual: a subclass
// without one would inherit its parent's and hand out the parent's loader.
#define VORN_LOADER_FACTORY(Loader) \
    Loader* Loader::loader() { return builderLoader<Loader>(); }

VORN_LOADER_FACTORY(CCLayerLoader)
VORN_LOADER_FACTORY(CCLayerColorLoader)
VORN_LOADER_FACTORY(CCLayerGradientLoader)
VORN_LOADER_FACTORY(CCSpriteLoader)
VORN_LOADER_FACTORY(CCScale9SpriteLoader)
VORN_LOADER_FACTORY(CCLabelTTFLoader)
VORN_LOADER_FACTORY(CCLabelBMFontLoader)
VORN_LOADER_FACTORY(CCMenuLoader)
VORN_LOADER_FACTORY(CCMenuItemLoader)
VORN_LOADER_FACTORY(CCMenuItemImageLoader)
VORN_LOADER_FACTORY(CCControlLoader)
VORN_LOADER_FACTORY(CCControlButtonLoader)
VORN_LOADER_FACTORY(CCScrollViewLoader)
VORN_LOADER_FACTORY(CCParticleSystemQuadLoader)
VORN_LOADER_FACTORY(CCBFileLoader)
#undef VORN_LOADER_FACTORY

CCNode* CCLayerLoader::createCCNode(CCNode*, CCBReader*) { return CCLayer::create(); }
void CCLayerLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    bool b = false;
    // Touch is a setter of CCNode itself, so it needs no cast; the keypad setter is reached
    // through CCLayer.
    if (reader->propBool(props, "touchEnabled", b)) node->setTouchEnabled(b);
    if (auto* layer = dynamic_cast<CCLayer*>(node))
        if (reader->propBool(props, "keypadEnabled", b)) layer->setKeypadEnabled(b);
}

CCNode* CCLayerColorLoader::createCCNode(CCNode*, CCBReader*) { return CCLayerColor::create(); }
void CCLayerColorLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    CCLayerLoader::parseProperties(node, props, reader);
    builderColorProps(node, props, reader);
}

CCNode* CCLayerGradientLoader::createCCNode(CCNode*, CCBReader*) { return CCLayerGradient::create(); }
void CCLayerGradientLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    // The inherited layer and colour keys are applied first, so the gradient's own keys have the
    // last word on anything both touch.
    CCLayerColorLoader::parseProperties(node, props, reader);
    auto* g = dynamic_cast<CCLayerGradient*>(node);
    if (!g) return;
    ccColor3B c;
    int o = 0;
    if (reader->propColor(props, "startColor", c)) g->setStartColor(c);
    if (reader->propColor(props, "endColor", c)) g->setEndColor(c);
    // Same clamp to 0..255 as for "opacity"; o is shared by both reads, which works because it is
    // used only after a read that returned true.
    if (reader->propInt(props, "startOpacity", o)) g->setStartOpacity(static_cast<uint8_t>(o < 0 ? 0 : o > 255 ? 255 : o));
    if (reader->propInt(props, "endOpacity", o)) g->setEndOpacity(static_cast<uint8_t>(o < 0 ? 0 : o > 255 ? 255 : o));
}

CCNode* CCSpriteLoader::createCCNode(CCNode*, CCBReader*) { return CCSprite::create(); }
void CCSpriteLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    auto* sprite = dynamic_cast<CCSprite*>(node);
    if (sprite) {
        std::string file, frame;
        // A sprite frame takes precedence over an image file. An unknown frame is logged by the
        // helper and leaves the sprite as it was created, without trying "file".
        if (reader->propString(props, "frame", frame)) {
            if (CCSpriteFrame* f = builderFrame(frame, reader)) sprite->reinitWithSpriteFrame(f);
        } else if (reader->propString(props, "file", file) && !sprite->reinitWithFile(file)) {
            reader->warn("image '%s' cannot be loaded", file.c_str());
        }
    }
    builderColorProps(node, props, reader);
}

CCNode* CCScale9SpriteLoader::createCCNode(CCNode*, CCBReader*) { return CCScale9Sprite::create(); }
void CCScale9SpriteLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    auto* s9 = dynamic_cast<CCScale9Sprite*>(node);
    if (s9) {
        std::string file, frame;
        CCRect insets;
        // Read before the image is chosen because the frame form takes the insets as an argument.
        // When the key is absent the default-made rectangle is passed instead.
        bool hasInsets = reader->propRect(props, "capInsets", insets);
        if (reader->propString(props, "frame", frame)) {
            if (CCSpriteFrame* f = builderFrame(frame, reader)) s9->initWithSpriteFrame(f, insets);
        } else if (reader->propString(props, "file", file) && !s9->initWithFile(file)) {
            reader->warn("image '%s' cannot be loaded", file.c_str());
        }
        // The file form has no insets argument, so they are set here, after the image. The flag
        // keeps an absent key from overwriting the sprite's insets with the default rectangle.
        if (hasInsets) s9->setCapInsets(insets);
        CCSize size;
        if (reader->propSize(props, "preferredSize", size)) s9->setPreferredSize(size);
    }
    builderColorProps(node, props, reader);
}

// Starts with an empty text at size 12, which stays in force when the file gives no usable
// "fontSize".
CCNode* CCLabelTTFLoader::createCCNode(CCNode*, CCBReader*) { return CCLabelTTF::create("", "", 12); }
void CCLabelTTFLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    if (auto* label = dynamic_cast<CCLabelTTF*>(node)) {
        std::string s;
        float size = 0;
        CCSize dims;
        if (reader->propString(props, "font", s)) label->setFontName(s.c_str());
        // A zero or negative size is ignored without a log line, and the label keeps the size it
        // has.
        if (reader->propFloat(props, "fontSize", size) && size > 0) label->setFontSize(size);
        if (reader->propSize(props, "dimensions", dims)) label->setDimensions(dims);
        if (reader->propString(props, "text", s)) label->setString(s.c_str());
    }
    builderColorProps(node, props, reader);
}

CCNode* CCLabelBMFontLoader::createCCNode(CCNode*, CCBReader*) { return CCLabelBMFont::create(); }
void CCLabelBMFontLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    // The string s serves both keys in turn; each use is guarded by its own read, so the "fnt"
    // value cannot end up as the text.
    if (auto* label = dynamic_cast<CCLabelBMFont*>(node)) {
        std::string s;
        if (reader->propString(props, "fnt", s)) label->setFntFile(s.c_str());
        if (reader->propString(props, "text", s)) label->setString(s.c_str());
    }
    builderColorProps(node, props, reader);
}

CCNode* CCMenuLoader::createCCNode(CCNode*, CCBReader*) { return CCMenu::create(); }
void CCMenuLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    CCLayerLoader::parseProperties(node, props, reader);
    bool b = false;
    if (auto* menu = dynamic_cast<CCMenu*>(node))
        if (reader->propBool(props, "enabled", b)) menu->setEnabled(b);
}

CCNode* CCMenuItemLoader::createCCNode(CCNode*, CCBReader*) { return CCMenuItem::create(); }
void CCMenuItemLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    bool b = false;
    if (auto* item = dynamic_cast<CCMenuItem*>(node))
        if (reader->propBool(props, "enabled", b)) item->setEnabled(b);
}

CCNode* CCMenuItemImageLoader::createCCNode(CCNode*, CCBReader*) { return CCMenuItemImage::create(); }
void CCMenuItemImageLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    // Cast to CCMenuItemSprite, not to the class created above, so that any sprite-based item can
    // take the images.
    if (auto* item = dynamic_cast<CCMenuItemSprite*>(node)) {
        // Each image is optional and independent: a null, whether from an absent key or a failed
        // load, leaves that state's image untouched.
        if (CCNode* n = builderImage(props, "normal", reader)) item->setNormalImage(n);
        if (CCNode* n = builderImage(props, "selected", reader)) item->setSelectedImage(n);
        if (CCNode* n = builderImage(props, "disabled", reader)) item->setDisabledImage(n);
    }
    CCMenuItemLoader::parseProperties(node, props, reader);
}

CCNode* CCControlLoader::createCCNode(CCNode*, CCBReader*) { return CCControl::create(); }
void CCControlLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    bool b = false;
    if (auto* control = dynamic_cast<CCControl*>(node)) {
        if (reader->propBool(props, "enabled", b)) control->setEnabled(b);
        if (reader->propBool(props, "selected", b)) control->setSelected(b);
    }
}

CCNode* CCControlButtonLoader::createCCNode(CCNode*, CCBReader*) { return CCControlButton::create(); }
void CCControlButtonLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    if (auto* button = dynamic_cast<CCControlButton*>(node)) {
        std::string s;
        float f = 0;
        CCSize size;
        ccColor3B c;
        if (reader->propString(props, "font", s)) button->setTitleFontName(s.c_str());
        // As with labels, a size that is not positive is skipped and the button keeps its current
        // one.
        if (reader->propFloat(props, "fontSize", f) && f > 0) button->setTitleFontSize(f);
        if (reader->propString(props, "title", s)) button->setTitleForState(s.c_str(), CCControlStateNormal);
        if (reader->propString(props, "titleHighlighted", s))
            button->setTitleForState(s.c_str(), CCControlStateHighlighted);
        if (reader->propColor(props, "titleColor", c)) button->setTitleColorForState(c, CCControlStateNormal);
        // The background is always an image file here, with no frame form, and serves the normal
        // state only. A failed load is logged and leaves the existing background in place.
        if (reader->propString(props, "background", s)) {
            CCScale9Sprite* bg = CCScale9Sprite::create(s);
            if (bg) button->setBackgroundSpriteForState(bg, CCControlStateNormal);
            else reader->warn("image '%s' cannot be loaded", s.c_str());
        }
        if (reader->propSize(props, "preferredSize", size)) button->setPreferredSize(size);
    }
    // Runs even when the cast above fails, since the "enabled" and "selected" keys apply to any
    // control.
    CCControlLoader::parseProperties(node, props, reader);
}

CCNode* CCScrollViewLoader::createCCNode(CCNode*, CCBReader*) { return CCScrollView::create(); }
void CCScrollViewLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    CCLayerLoader::parseProperties(node, props, reader);
    auto* view = dynamic_cast<CCScrollView*>(node);
    if (!view) return;
    CCSize size;
    int direction = 0;
    if (reader->propSize(props, "viewSize", size)) view->setViewSize(size);
    if (reader->propInt(props, "direction", direction)) {
        // Checked before the cast, so a number outside the enum never reaches the view. It is
        // logged instead, and the view keeps its direction.
        if (direction >= kCCScrollViewDirectionNone && direction <= kCCScrollViewDirectionBoth)
            view->setDirection(static_cast<CCScrollViewDirection>(direction));
        else
            reader->warn("'CCScrollView' direction %d is out of range", direction);
    }
}

CCNode* CCParticleSystemQuadLoader::createCCNode(CCNode*, CCBReader*) { return CCParticleSystemQuad::create(); }
void CCParticleSystemQuadLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    auto* ps = dynamic_cast<CCParticleSystemQuad*>(node);
    std::string file;
    // The tests run left to right: the key is read only for a particle node, and loading is tried
    // only when a path was given. The warning therefore means a named file that failed, never a
    // missing key.
    if (ps && reader->propString(props, "file", file) && !ps->initWithFile(file.c_str()))
        reader->warn("particle file '%s' cannot be loaded", file.c_str());
}

CCNode* CCBFileLoader::createCCNode(CCNode*, CCBReader*) { return CCBFile::create(); }
void CCBFileLoader::parseProperties(CCNode* node, const rapidjson::Value& props, CCBReader* reader) {
    auto* file = dynamic_cast<CCBFile*>(node);
    std::string path;
    // Without a path the node simply stays empty.
    if (!file || !reader->propString(props, "file", path)) return;
    // The nested read goes back through the same reader, which resolves the path and logs any
    // failure. A null therefore needs no second warning here; the node remains in the tree with no
    // content.
    if (CCNode* nested = reader->readNestedFile(path)) file->setCCBFileNode(nested);
}

}  // namespace engine
