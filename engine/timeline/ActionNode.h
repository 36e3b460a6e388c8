#pragma once
// One animated widget of a timeline animation: its key frames by kind and
// the action that plays them.
//
// Reading (initWithDictionary, keys in FORMAT.md): the action tag, then the
// key frames of every frame element, one frame per kind present in the
// element; the target is the widget under the root whose action tag is the
// node's (none without such a widget). Frames keep the order of the file.
//
// Playing: refreshActionProperty() builds the node's action (a spawn of one
// sequence per kind with frames: the first frame's action at once, then each
// later frame's action over (its index − the previous frame's index) × unit
// time, a negative difference counting as 0), stores it in the node's action
// slot (retaining the new, releasing the old) and returns it. playAction
// runs that action on the target, followed by the optional trailing action
// (the finish call of an animation), through a PausableAction. Nothing plays
// without a target or without frames.
//
// The target is retained while the node has it; the running action is
// stopped when the node is destroyed. Main thread only.
#include <rapidjson/fwd.h>

#include <vector>

#include "engine/base/CCObject.h"
#include "engine/timeline/ActionFrame.h"

namespace engine {

class CCFiniteTimeAction;
class CCNode;
class CCSpawn;
class PausableAction;

class ActionNode : public CCObject {
public:
    ActionNode() = default;
    ~ActionNode() override;
    static ActionNode* create();

    // False (nothing read) when the element is not an object.
    virtual bool initWithDictionary(const rapidjson::Value& dic, CCObject* root);

    void setUnitTime(float seconds);
    float getUnitTime() const { return m_unitTime; }
    void setActionTag(int tag) { m_actionTag = tag; }
    int getActionTag() const { return m_actionTag; }
    // The animated node (retained); null clears it (stopping its action).
    void setObject(CCNode* node);
    CCNode* getActionNode() const { return m_object; }

    // Frames: appended to their kind's list (the base frame is refused).
    void addFrame(ActionFrame* frame);
    void deleteFrame(ActionFrame* frame);
    void clearAllFrame();
    // Empty for an unknown kind.
    const std::vector<ActionFrame*>& getFrames(int frameType) const;
    // Smallest and greatest frame index over all kinds; -1 without frames.
    int getFirstFrameIndex() const;
    int getLastFrameIndex() const;

    // The node's action, rebuilt (see above); null without target or frames.
    virtual CCSpawn* refreshActionProperty();
    // Runs the action; true when something runs.
    bool playAction(CCFiniteTimeAction* trailing = nullptr);
    // Stops the running action (no effect when none runs).
    void stopAction();
    void pauseAction();
    void resumeAction();
    bool isPaused() const;
    // True once the action played to its end, and when nothing runs.
    bool isActionDoneOnce() const;
    // Puts the target into its state at `time` seconds from frame 0 (the
    // values of the key frames, linear in between); false when the time lies
    // outside the node's frames (the nearest end value is set then).
    bool updateActionToTimeLine(float time);

    // The duration of a step from frame `from` to frame `to`.
    float stepDuration(int from, int to) const;

protected:
    // The action slot refreshActionProperty fills.
    void setActionSpawn(CCSpawn* spawn);
    CCSpawn* getActionSpawn() const { return m_spawn; }
    // Finds the node's widget by action tag under the root (a widget tree:
    // the root itself first, depth-first); null when none.
    virtual CCNode* findTarget(CCObject* root) const;

private:
    float m_unitTime = 0.1f;
    int m_actionTag = 0;
    CCNode* m_object = nullptr;          // retained
    CCSpawn* m_spawn = nullptr;          // retained
    PausableAction* m_running = nullptr;  // retained; the one run on the target
    std::vector<ActionFrame*> m_frames[kKeyframeMax];  // retained
};

}  // namespace engine
