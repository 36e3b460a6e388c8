#pragma once
// A progress bar with a text, made from a builder file: the file binds a
// sprite ("sprite") and a text label ("labelttf") to this node (member
// variables whose target is this node; others are refused). setProgress
// turns the sprite into a bar progress timer (filling from left to right,
// a child at z-order −1) the first time a timer is needed, sets its
// percentage and writes the text (or "current/total") into the label.
//
// Without a sprite no timer is made and only the label changes
// (getProgressTimer() is null then); a total of 0 or less shows 0 per cent.
// The timer is made only while none exists, by whichever of setProgress and
// getProgressTimer comes first.
#include "engine/builder/CCBRoles.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/scene/CCNode.h"

namespace engine {
class CCLabelTTF;
class CCProgressTimer;
class CCSprite;
}  // namespace engine

class CCProgress : public engine::CCNode, public engine::CCBMemberVariableAssigner {
public:
    ~CCProgress() override;
    static CCProgress* create();

    void setProgress(int current, int total, const char* text);
    engine::CCProgressTimer* getProgressTimer();
    engine::CCSprite* getSprite() const { return m_sprite; }
    engine::CCLabelTTF* getLabel() const { return m_label; }

    bool onAssignCCBMemberVariable(engine::CCObject* target, const char* name, engine::CCNode* node) override;
    using engine::CCBMemberVariableAssigner::onAssignCCBMemberVariable;

private:
    engine::CCSprite* m_sprite = nullptr;       // retained
    engine::CCLabelTTF* m_label = nullptr;      // retained
    engine::CCProgressTimer* m_timer = nullptr;  // a child, retained
};

class CCProgressLoader : public engine::CCNodeLoader {
public:
    static CCProgressLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};
