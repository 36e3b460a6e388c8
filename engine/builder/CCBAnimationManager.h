#pragma once
// Plays a builder file's timeline sequences. The reader makes one manager
// per file read and sets it as the root node's user object.
//
// A sequence has a duration, tracks (a node, an animated property and key
// frames at times) and callback key frames (a time, a target and member
// operation resolved from the file, and a text). Running a sequence by name
// starts it at time 0 on the director's scheduler; each frame sets every
// track's property to the value interpolated between its key frames
// (linear; "visible" steps), and calls each callback key frame whose time
// has come, in time order, with the root node and the key frame's text
// object. The text object is the manager's (it is passed, not given, on
// every run). At the end the delegate is told the sequence's name; then the
// sequence named as its "next" (if any) starts.
//
// Lifetime: the manager retains the animated nodes (never the root) and the
// callback texts; callback targets and the delegate are not retained. The
// root node is retained only while a sequence runs, so a callback or the
// delegate may remove the root; the manager itself is kept alive for every
// call it makes. Running another sequence (or stop) from a callback ends the
// current run there.
#include <string>
#include <vector>

#include "engine/base/CCObject.h"
#include "engine/builder/CCBRoles.h"

namespace engine {

class CCNode;
class CCString;

class CCBAnimationManager : public CCObject {
public:
    struct Keyframe {
        float time = 0;
        float value[2] = {0, 0};
    };
    enum Property { kPosition, kScale, kRotation, kOpacity, kVisible };
    struct Track {
        CCNode* node = nullptr;  // retained
        Property property = kPosition;
        std::vector<Keyframe> keys;  // by time
    };
    struct Callback {
        float time = 0;
        CCObject* target = nullptr;  // not retained
        CallNodeObjectFn fn = nullptr;
        CCString* text = nullptr;  // retained
    };
    struct Sequence {
        std::string name;
        float duration = 0;
        std::string next;
        std::vector<Track> tracks;
        std::vector<Callback> callbacks;  // by time
    };

    CCBAnimationManager() = default;
    ~CCBAnimationManager() override;
    static CCBAnimationManager* create();

    // Takes the sequence over (its nodes and texts are retained here).
    void addSequence(Sequence sequence);
    size_t getSequenceCount() const { return m_sequences.size(); }
    bool hasSequenceNamed(const char* name) const;
    void setAutoPlaySequenceName(const std::string& name) { m_autoPlay = name; }
    const std::string& getAutoPlaySequenceName() const { return m_autoPlay; }

    void setRootNode(CCNode* root) { m_root = root; }
    CCNode* getRootNode() const { return m_root; }
    void setDelegate(CCBAnimationManagerDelegate* delegate) { m_delegate = delegate; }
    CCBAnimationManagerDelegate* getDelegate() const { return m_delegate; }

    // False (logged) when there is no sequence of that name.
    bool runAnimationsForSequenceNamed(const char* name);
    void stopAnimations();
    // The running sequence's name, or "".
    const char* getRunningSequenceName() const;
    float getElapsedTime() const { return m_elapsed; }

    void update(float dt) override;

private:
    const Sequence* find(const std::string& name) const;
    void applyTracks(const Sequence& s, float t);
    void setRunning(bool running);

    std::vector<Sequence> m_sequences;
    std::string m_autoPlay;
    CCNode* m_root = nullptr;  // retained while running
    CCBAnimationManagerDelegate* m_delegate = nullptr;
    int m_running = -1;          // index of the running sequence
    unsigned long m_runId = 0;   // changes with every start and stop
    float m_elapsed = 0;
    size_t m_nextCallback = 0;
    bool m_scheduled = false;
    bool m_rootHeld = false;
};

}  // namespace engine
