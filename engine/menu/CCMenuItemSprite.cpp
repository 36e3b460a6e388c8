/*
 * Builds menu items whose look comes from up to three image children, of which
 * updateImagesVisibility() shows one according to the enabled and selected state. The image
 * setters go through replaceImage(), which swaps the child held in a slot, and then recompute
 * visibility. The state changes call the base class first and recompute afterwards, because the
 * choice reads the inherited m_enabled and m_selected. CCMenuItemImage adds no state of its own:
 * it turns file names or sprite frames into sprites and hands them to the same setters.
 */
#include "engine/menu/CCMenuItemSprite.h"

#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
// Child tags, one per slot, so each image can be told apart among the item's children. The code
// here finds its images through the member pointers, not through these tags.
enum { kMenuItemNormalTag = 0x8001, kMenuItemSelectedTag = 0x8002, kMenuItemDisabledTag = 0x8003 };
}  // namespace

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normal, CCNode* selected, CCNode* disabled) {
    return create(normal, selected, disabled, nullptr, nullptr);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                           CallObjectFn selector) {
    CCMenuItemSprite* item = new CCMenuItemSprite();
    return autoreleasedIf(item, item->initWithNormalSprite(normal, selected, disabled, target, selector));
}

// The base init runs first, and its failure returns before any child is added. Null images are
// accepted: the slot stays empty, which is how CCMenuItemImage::create() without arguments starts
// out.
bool CCMenuItemSprite::initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                            CallObjectFn selector) {
    if (!initWithTarget(target, selector)) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    // Colour and opacity set on the item must reach the image children, since they are what is
    // drawn.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// The slot is passed by reference, so the one routine serves all three members. The pointers take
// no reference of their own; the child list keeps the images alive, so a slot must be changed
// together with the children.
void CCMenuItemSprite::replaceImage(CCNode*& slot, CCNode* image, int tag) {
    // Setting the same image again must stop here, as going on would remove the very child that is
    // to stay.
    if (image == slot) return;
    if (image) {
        addChild(image, 0, tag);
        // With anchor and position both at zero the image's lower left corner meets the item's, so
        // the content size taken from the normal image covers it exactly.
        image->setAnchorPoint(CCPoint(0, 0));
        image->setPosition(CCPoint(0, 0));
    }
    if (slot) removeChild(slot, true);
    slot = image;
}

// Removing the image with null keeps the last content size. Setting the same image again changes
// no child but reads its size anew.
void CCMenuItemSprite::setNormalImage(CCNode* image) {
    replaceImage(m_normalImage, image, kMenuItemNormalTag);
    if (image) setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void CCMenuItemSprite::setSelectedImage(CCNode* image) {
    replaceImage(m_selectedImage, image, kMenuItemSelectedTag);
    updateImagesVisibility();
}

void CCMenuItemSprite::setDisabledImage(CCNode* image) {
    replaceImage(m_disabledImage, image, kMenuItemDisabledTag);
    updateImagesVisibility();
}

void CCMenuItemSprite::selected() {
    CCMenuItem::selected();
    updateImagesVisibility();
}

void CCMenuItemSprite::unselected() {
    CCMenuItem::unselected();
    updateImagesVisibility();
}

void CCMenuItemSprite::setEnabled(bool enabled) {
    CCMenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// Disabled wins over selected: an item that is both shows the disabled image if it has one, else
// the normal one. Without a normal image and without a match for the state, shown is null and the
// images present are all hidden.
void CCMenuItemSprite::updateImagesVisibility() {
    CCNode* shown = m_normalImage;
    if (!m_enabled && m_disabledImage) shown = m_disabledImage;
    else if (m_enabled && m_selected && m_selectedImage) shown = m_selectedImage;
    for (CCNode* image : {m_normalImage, m_selectedImage, m_disabledImage})
        if (image) image->setVisible(image == shown);
}

CCMenuItemImage* CCMenuItemImage::create() {
    CCMenuItemImage* item = new CCMenuItemImage();
    return autoreleasedIf(item, item->initWithNormalSprite(nullptr, nullptr, nullptr, nullptr, nullptr));
}

CCMenuItemImage* CCMenuItemImage::create(const char* normal, const char* selected, const char* disabled) {
    return create(normal, selected, disabled, nullptr, nullptr);
}

// The normal sprite is made before the item, so returning null for it leaves no item to release. A
// null or empty name for the other two gives an empty slot, and the normal image then stands in
// for that state.
CCMenuItemImage* CCMenuItemImage::create(const char* normal, const char* selected, const char* disabled,
                                         CCObject* target, CallObjectFn selector) {
    auto spriteFor = [](const char* file) -> CCNode* {
        return (file && *file) ? CCSprite::create(file) : nullptr;
    };
    CCNode* n = spriteFor(normal);
    if (!n) return nullptr;  // the normal image is required
    CCMenuItemImage* item = new CCMenuItemImage();
    return autoreleasedIf(item, item->initWithNormalSprite(n, spriteFor(selected), spriteFor(disabled), target,
                                                           selector));
}

// A null frame clears the slot, here and in the two setters below. Otherwise a new sprite is made
// for each call, even when the frame is the one already shown.
void CCMenuItemImage::setNormalSpriteFrame(CCSpriteFrame* frame) {
    setNormalImage(frame ? CCSprite::createWithSpriteFrame(frame) : nullptr);
}
void CCMenuItemImage::setSelectedSpriteFrame(CCSpriteFrame* frame) {
    setSelectedImage(frame ? CCSprite::createWithSpriteFrame(frame) : nullptr);
}
void CCMenuItemImage::setDisabledSpriteFrame(CCSpriteFrame* frame) {
    setDisabledImage(frame ? CCSprite::createWithSpriteFrame(frame) : nullptr);
}

}  // namespace engine
