#pragma once
// Items drawn by image nodes: a normal image, and optionally a selected and
// a disabled image (children of the item; exactly one is visible). The
// selected image shows while selected (the normal one when there is none);
// the disabled image while disabled (the normal one when there is none).
// The item takes the normal image's size. CCMenuItemImage makes the image
// nodes from image files.
#include "engine/menu/CCMenuItem.h"

namespace engine {

class CCMenuItemSprite : public CCMenuItem {
public:
    static CCMenuItemSprite* create(CCNode* normal, CCNode* selected, CCNode* disabled = nullptr);
    static CCMenuItemSprite* create(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                    CallObjectFn selector);
    bool initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                              CallObjectFn selector);

    CCNode* getNormalImage() const { return m_normalImage; }
    CCNode* getSelectedImage() const { return m_selectedImage; }
    CCNode* getDisabledImage() const { return m_disabledImage; }
    // Each replaces the child (null removes it).
    void setNormalImage(CCNode* image);
    void setSelectedImage(CCNode* image);
    void setDisabledImage(CCNode* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    void updateImagesVisibility();

private:
    void replaceImage(CCNode*& slot, CCNode* image, int tag);
    CCNode* m_normalImage = nullptr;  // children
    CCNode* m_selectedImage = nullptr;
    CCNode* m_disabledImage = nullptr;
};

class CCMenuItemImage : public CCMenuItemSprite {
public:
    static CCMenuItemImage* create();  // no images yet (builder files set them)
    static CCMenuItemImage* create(const char* normal, const char* selected, const char* disabled = nullptr);
    static CCMenuItemImage* create(const char* normal, const char* selected, const char* disabled,
                                   CCObject* target, CallObjectFn selector);
    // Images from sprite frames of the frame cache.
    void setNormalSpriteFrame(class CCSpriteFrame* frame);
    void setSelectedSpriteFrame(class CCSpriteFrame* frame);
    void setDisabledSpriteFrame(class CCSpriteFrame* frame);
};

}  // namespace engine
