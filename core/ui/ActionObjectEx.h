#pragma once
// The ui core's timeline animation: the engine's action object plus status
// callbacks (start 0, finish 1, stop 2) to a target with automatic replay
// when looping, per-frame callbacks at chosen frame indices, and reset
// actions at the start of every play (through ActionNodeEx).
//
// play(target, callback, loop):
//   1. stop() (a playing animation reports 2 to its previous callback);
//   2. the new target, callback and loop flag are stored; status 0 is sent;
//   3. every node goes to frame 0 and plays; the first node that has an
//      action is followed by the finish call; when looping, the completion
//      check runs every frame on the object's scheduler;
//   4. with at least one node, the frame checks start;
//   5. when no node has an action, status 1 is sent at once (no replay).
// Finish step (at most once per play): status 1; then, when looping and no
// stop() or play() ran during that call, play again (2, then 0).
// stop(): stops the nodes, the completion check and the frame checks, then
// takes the stored callback out and sends it 2 (a second stop() sends
// nothing). pause(): freezes the nodes and the frame checks together.
//
// Frame checks run on the root widget as one sequence: for each frame f of
// the callbacks in ascending order a delay of (f − previous) × unit time and
// the call of f; then a delay up to the last frame index; repeated forever
// when looping. Frame 0 is refused. Removing the checks (stop, replay,
// clear) also voids the calls still due in the removed check's current step.
//
// Lifetimes: the object retains its root widget; the status and frame
// targets are not retained: whoever registers them calls stopSilently()
// (or stops and clears the frame callbacks) before it dies. Every status and frame call
// runs between a retain and an autorelease of the object. Destroying the
// object stops its nodes, its completion check and its frame checks without
// sending any status. Main thread only.
#include <map>
#include <string>

#include "core/script/ScriptConstants.h"
#include "engine/timeline/ActionObject.h"

namespace engine {
class CCAction;
class CCCallFunc;
class PausableAction;
class Widget;
}  // namespace engine

class ActionObjectEx : public engine::ActionObject {
public:
    // Status callback: (this action object, animation name, status).
    typedef void (engine::CCObject::*StatusFn)(engine::CCObject* sender, const std::string& name, int status);
    // Frame callback: (this action object, animation name, frame index).
    typedef void (engine::CCObject::*FrameFn)(engine::CCObject* sender, const std::string& name,
                                              unsigned int frameIndex);

    ActionObjectEx() = default;
    ~ActionObjectEx() override;
    static ActionObjectEx* create();

    // The root is kept when it is a widget (else none).
    bool initWithDictionary(const rapidjson::Value& dic, engine::CCObject* root) override;

    // Without a status callback, with the current loop flag.
    void play() override;
    // As play(), followed by `func` when the first node's action ends.
    void play(engine::CCCallFunc* func) override;
    void play(engine::CCObject* target, StatusFn callback);
    void play(engine::CCObject* target, StatusFn callback, bool loop);
    void stop() override;
    // For a callback target that goes away: forgets the status callback and
    // every frame callback, then stops (no status is sent).
    void stopSilently();
    void pause() override;
    void resume() override;

    // False (ignored) for frame 0, a null target or an empty callback;
    // otherwise stores the record of the frame, replacing an earlier one.
    bool addFrameCallback(unsigned int frameIndex, engine::CCObject* target, FrameFn callback);
    // Forgets every frame callback and removes the running frame checks.
    void clearFrameCallback();
    size_t frameCallbackCount() const { return m_frameCallbacks.size(); }

    engine::Widget* getRootWidget() const { return m_root; }
    void setRootWidget(engine::Widget* root);
    // The running frame-check action (null when none).
    engine::CCAction* getFrameCheckAction() const;

protected:
    engine::ActionNode* createActionNode() override;

private:
    struct FrameCallback {
        unsigned int frameIndex;
        engine::CCObject* target;  // not retained
        FrameFn callback;
    };

    void playWith(engine::CCObject* target, StatusFn callback, bool loop, engine::CCCallFunc* extra);
    void finishStep(unsigned int generation, bool mayReplay);
    void completionCheck(float dt);
    void startFrameCheck();
    void removeFrameCheck();
    void dispatchFrame(unsigned int frameIndex, unsigned int checkId);
    void sendStatus(int status);
    void unscheduleCompletionCheck();

    std::map<unsigned int, FrameCallback> m_frameCallbacks;
    engine::Widget* m_root = nullptr;                  // retained
    engine::PausableAction* m_frameCheck = nullptr;    // retained
    engine::CCObject* m_statusTarget = nullptr;        // not retained
    StatusFn m_statusCallback = nullptr;
    engine::CCCallFunc* m_extraCall = nullptr;         // retained: play(func)'s call, kept for replays
    unsigned int m_generation = 0;  // bumped by every play and stop
    unsigned int m_frameCheckId = 0;  // bumped whenever the frame checks are removed
    bool m_finished = false;        // the finish step of this play ran
    bool m_completionScheduled = false;
};
