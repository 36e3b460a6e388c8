#pragma once
// One named timeline animation of a layout: its action nodes (one per
// animated widget), a loop flag and the unit time (seconds per frame).
//
// Reading (initWithDictionary, keys in FORMAT.md): "name", "loop",
// "unittime" (negative or not finite counts as 0) and one node per element
// of "actionnodelist", made by createActionNode() (subclasses make their own
// kind), read with the root and given the object's unit time.
//
// play(): stop(); every node to frame 0 (updateToFrameByTime(0)); every node
// plays; the first node that has an action is followed by the given call
// (play(func); when no node has an action, the call runs at once and the
// object does not play, looping or not).
// The completion check (on the object's scheduler, every
// frame) ends the play when every node's action is done once: a looping
// object plays again, another one stops playing. pause() freezes the nodes'
// actions; resume() lets them go on; stop() stops them all and the check.
//
// The scheduler is the director's unless set; it is not retained (it lives
// as long as the process). Destroying the object stops its nodes and its
// check. Main thread only.
#include <rapidjson/fwd.h>

#include <string>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class ActionNode;
class CCCallFunc;
class CCFiniteTimeAction;
class CCScheduler;

class ActionObject : public CCObject {
public:
    ActionObject();
    ~ActionObject() override;
    static ActionObject* create();

    // False (nothing read) when the element is not an object.
    virtual bool initWithDictionary(const rapidjson::Value& dic, CCObject* root);

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setLoop(bool loop) { m_loop = loop; }
    bool getLoop() const { return m_loop; }
    // Clamped to ≥ 0; passed on to every node.
    void setUnitTime(float seconds);
    float getUnitTime() const { return m_unitTime; }
    float getCurrentTime() const { return m_currentTime; }
    // The greatest last frame index of the nodes (-1 without frames) and
    // that many unit times.
    int getLastFrameIndex() const;
    float getTotalTime() const;
    bool isPlaying() const { return m_playing; }

    void addActionNode(ActionNode* node);
    void removeActionNode(ActionNode* node);
    const std::vector<ActionNode*>& getActionNodes() const { return m_nodes; }

    CCScheduler* getScheduler() const { return m_scheduler; }
    void setScheduler(CCScheduler* scheduler);

    virtual void play();
    virtual void play(CCCallFunc* func);
    virtual void pause();
    virtual void resume();
    virtual void stop();
    // Every node to its state at `time` seconds.
    void updateToFrameByTime(float time);
    // Whether every node's action is done once (true without nodes).
    bool allNodesDoneOnce() const;

protected:
    virtual ActionNode* createActionNode();
    void setPlaying(bool playing) { m_playing = playing; }
    // The engine's stop of all nodes and its pause of the nodes.
    void stopAllNodes();
    void pauseAllNodes();
    // Plays every node; the first node with an action gets `trailing`.
    // Returns whether any node plays.
    bool playAllNodes(CCFiniteTimeAction* trailing);

private:
    void simulationActionUpdate(float dt);

    std::string m_name;
    bool m_loop = false;
    float m_unitTime = 0.1f;
    float m_currentTime = 0;
    bool m_playing = false;
    bool m_checking = false;
    std::vector<ActionNode*> m_nodes;  // retained
    CCScheduler* m_scheduler = nullptr;
};

}  // namespace engine
