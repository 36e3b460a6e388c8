/*
 * Turns elapsed seconds into whole ticks of a movement, and ticks into bone poses and events.
 * update() delivers what start() left pending, then runs tick() once per interval held. tick()
 * only moves the counters and queues events, applyPose() writes the pose to the bones, and
 * deliver() calls the targets, so a handler sees the bones as its tick left them. start(), jump()
 * and stop() raise m_generation, which tells a delivery in progress that its remaining events are
 * stale.
 */
#include "engine/armature/CCArmatureAnimation.h"

#include <cmath>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"

namespace engine {

namespace {
// Maps 0..1 onto 0..1 with both ends fixed, so key frames are still hit exactly. The two halves of
// ease-in-out meet at t = 0.5, where both give 0.5.
float ease(int easing, float t) {
    switch (easing) {
    case kCCTweenEaseIn: return t * t;
    case kCCTweenEaseOut: return t * (2 - t);
    case kCCTweenEaseInOut: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    default: return t;
    }
}
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Rounds to the nearest integer and clamps before narrowing, since a value outside 0..255 would
// wrap in a uint8_t.
uint8_t channel(float v) {
    long r = std::lround(v);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}
}  // namespace

CCArmatureAnimation* CCArmatureAnimation::create(CCArmature* armature) {
    CCArmatureAnimation* a = new CCArmatureAnimation();
    a->m_armature = armature;
    // Copied once: a later change of the director's interval does not reach this animation.
    a->m_interval = static_cast<float>(CCDirector::sharedDirector()->getAnimationInterval());
    a->autorelease();
    return a;
}

CCArmatureAnimation::~CCArmatureAnimation() {
    safeRelease(m_movementTarget);
    safeRelease(m_frameTarget);
}

int CCArmatureAnimation::getMovementCount() const {
    const CCArmatureData* data = m_armature ? m_armature->getArmatureData() : nullptr;
    return data ? static_cast<int>(data->movements.size()) : 0;
}

std::vector<std::string> CCArmatureAnimation::getMovementNames() const {
    std::vector<std::string> names;
    if (const CCArmatureData* data = m_armature ? m_armature->getArmatureData() : nullptr)
        for (const CCMovementData& m : data->movements) names.push_back(m.name);
    return names;
}

bool CCArmatureAnimation::hasMovement(const char* name) const {
    const CCArmatureData* data = m_armature ? m_armature->getArmatureData() : nullptr;
    return data && name && data->movement(name);
}

bool CCArmatureAnimation::play(const char* movementName, int durationTo, int durationTween, int loop,
                               int tweenEasing) {
    const CCArmatureData* data = m_armature ? m_armature->getArmatureData() : nullptr;
    const CCMovementData* m = data && movementName ? data->movement(movementName) : nullptr;
    // A failed lookup returns before start(), so the movement in progress carries on undisturbed.
    if (!m) {
        log("CCArmatureAnimation::play: armature '%s' has no movement '%s'",
            m_armature ? m_armature->getName().c_str() : "", movementName ? movementName : "");
        return false;
    }
    start(m, durationTo, durationTween, loop, tweenEasing);
    return true;
}

bool CCArmatureAnimation::playByIndex(int index, int durationTo, int durationTween, int loop, int tweenEasing) {
    const CCArmatureData* data = m_armature ? m_armature->getArmatureData() : nullptr;
    if (!data || index < 0 || index >= static_cast<int>(data->movements.size())) {
        log("CCArmatureAnimation::playByIndex: no movement %d", index);
        return false;
    }
    start(&data->movements[static_cast<size_t>(index)], durationTo, durationTween, loop, tweenEasing);
    return true;
}

// Resolves the caller's overrides against the movement's own values, resets the counters and shows
// the first pose. It calls no handler; events wait in m_pending for update().
void CCArmatureAnimation::start(const CCMovementData* m, int durationTo, int durationTween, int loop,
                                int tweenEasing) {
    const CCArmatureData* data = m_armature->getArmatureData();
    ++m_generation;
    m_movement = m;
    m_movementID = m->name;
    m_durationTo = durationTo < 0 ? m->durationTo : durationTo;
    // Zero falls back to the movement's own duration here, because m_duration is a divisor later;
    // for durationTo zero is a real value, meaning no transition.
    m_duration = durationTween > 0 ? durationTween : m->duration;
    m_loop = loop < 0 ? m->loop : loop > 0;
    m_easing = tweenEasing >= kCCTweenLinear && tweenEasing <= kCCTweenEaseInOut ? tweenEasing : m->tweenEasing;
    // Tracks are indexed like the armature's bones. A bone the movement does not mention keeps a
    // null track and is left as it is; a track naming an unknown bone is dropped.
    m_tracks.assign(data->bones.size(), nullptr);
    for (const CCMovementBoneData& t : m->bones) {
        int i = data->boneIndex(t.bone);
        if (i >= 0) m_tracks[static_cast<size_t>(i)] = &t;
    }
    m_playing = true;
    m_paused = false;
    m_complete = false;
    m_elapsed = 0;
    m_tick = 0;
    m_frameIndex = 0;
    // Events still waiting from an earlier play are discarded, so two plays between updates raise
    // one START, for the second.
    m_pending.clear();
    m_pending.push_back(Event{true, START, nullptr, 0});
    m_inTransition = m_durationTo > 0;
    m_transitionTick = 0;
    if (m_inTransition) {
        // From the pose the bones show now.
        const std::vector<CCBone*>& bones = m_armature->getBones();
        m_fromPose.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i) {
            CCBone* b = bones[i];
            const ccColor3B& c = b->getColor();
            m_fromPose[i] = Pose{b->getPositionX(), b->getPositionY(), b->getScaleX(), b->getScaleY(), b->getRotation(),
                                 static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                                 static_cast<float>(b->getOpacity())};
        }
    } else {
        // Starting from -1 includes frame 0. With a transition these events are queued by tick()
        // instead, when frame 0 is reached.
        framesEntered(-1, 0, m_pending);
    }
    applyPose();
}

// Works after stop() or completion too, since m_movement stays set; it ends any transition and
// starts the held time from zero.
void CCArmatureAnimation::jump(int frameIndex, bool paused) {
    if (!m_movement) return;
    ++m_generation;
    int fc = m_movement->frameCount;
    if (frameIndex < 0) frameIndex = 0;
    if (frameIndex > fc - 1) frameIndex = fc - 1;
    // The first tick whose position reaches the frame.
    long t = static_cast<long>(std::ceil(static_cast<double>(frameIndex) * m_duration / fc - 1e-9));
    if (t > m_duration - 1) t = m_duration - 1;
    m_tick = t;
    // Recomputed from the tick, because a short pass cannot show every frame: with 10 frames in 4
    // ticks, asking for frame 9 ends on tick 3, position 7.5, frame 7.
    m_frameIndex = static_cast<int>(std::floor(static_cast<double>(t) * fc / m_duration + 1e-9));
    m_inTransition = false;
    m_playing = true;
    m_complete = false;
    m_paused = paused;
    m_elapsed = 0;
    // START stays due when the jump follows a play at once; frame events do not.
    std::vector<Event> keep;
    for (const Event& e : m_pending)
        if (e.movement) keep.push_back(e);
    m_pending.swap(keep);
    applyPose();
}

void CCArmatureAnimation::gotoAndPlay(int frameIndex) { jump(frameIndex, false); }
void CCArmatureAnimation::gotoAndPause(int frameIndex) { jump(frameIndex, true); }

void CCArmatureAnimation::pause() {
    if (m_movement && !m_complete) m_paused = true;
}

void CCArmatureAnimation::resume() { m_paused = false; }

// The bones keep their current pose, and pending events, START included, are dropped.
void CCArmatureAnimation::stop() {
    ++m_generation;
    m_playing = false;
    m_paused = false;
    m_complete = true;
    m_inTransition = false;
    m_pending.clear();
}

float CCArmatureAnimation::getCurrentPosition() const {
    if (!m_movement) return 0;
    return static_cast<float>(static_cast<double>(m_tick) * m_movement->frameCount / m_duration);
}

void CCArmatureAnimation::setSpeedScale(float scale) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(scale >= 0)) {
        log("CCArmatureAnimation::setSpeedScale: %f ignored", scale);
        return;
    }
    m_speedScale = scale;
}

void CCArmatureAnimation::setAnimationInterval(float seconds) {
    if (!(seconds > 0)) {
        log("CCArmatureAnimation::setAnimationInterval: %f ignored", seconds);
        return;
    }
    m_interval = seconds;
}

void CCArmatureAnimation::setMovementEventCallFunc(CCObject* target, SEL_MovementEventCallFunc fn) {
    setRetained(m_movementTarget, target);
    m_movementFn = target ? fn : nullptr;
}

void CCArmatureAnimation::setFrameEventCallFunc(CCObject* target, SEL_FrameEventCallFunc fn) {
    setRetained(m_frameTarget, target);
    m_frameFn = target ? fn : nullptr;
}

// The range excludes from and includes to: from 2 to 5 yields events of frames 3, 4 and 5, each
// reporting 5 as the current frame. The early break relies on the sort order.
void CCArmatureAnimation::framesEntered(int from, int to, std::vector<Event>& out) {
    // Events are sorted by frame: those of (from, to].
    for (const CCFrameEventData& e : m_movement->events) {
        if (e.frame <= from) continue;
        if (e.frame > to) break;
        out.push_back(Event{false, START, &e, to});
    }
}

void CCArmatureAnimation::tick(std::vector<Event>& out) {
    m_poseDirty = true;
    if (m_inTransition) {
        // With m_durationTo 3, ticks 1 and 2 blend by 1/3 and 2/3, and the third ends the
        // transition on a plain frame 0. That tick does not also advance m_tick.
        if (++m_transitionTick >= m_durationTo) {
            m_inTransition = false;
            m_tick = 0;
            m_frameIndex = 0;
            framesEntered(-1, 0, out);
        }
        return;
    }
    if (++m_tick >= m_duration) {
        // Frames a fast movement skipped at its end still raise their events.
        int last = m_movement->frameCount - 1;
        // With 10 frames in 4 ticks, the last tick shows frame 7, so the events of frames 8 and 9
        // are raised here.
        if (last > m_frameIndex) framesEntered(m_frameIndex, last, out);
        if (m_loop) {
            out.push_back(Event{true, LOOP_COMPLETE, nullptr, 0});
            m_tick = 0;
            m_frameIndex = 0;
            framesEntered(-1, 0, out);
        } else {
            // Steps back to the last valid tick, so the final pose stays within the pass.
            m_tick = m_duration - 1;
            m_playing = false;
            m_complete = true;
            out.push_back(Event{true, COMPLETE, nullptr, 0});
        }
        return;
    }
    int frame = static_cast<int>(std::floor(static_cast<double>(m_tick) * m_movement->frameCount / m_duration + 1e-9));
    // In a slow movement several ticks share a frame; comparing with the last index raises its
    // events only once.
    if (frame > m_frameIndex) {
        framesEntered(m_frameIndex, frame, out);
        m_frameIndex = frame;
    }
}

// Finds the key frames around the position and tweens between them. With linear keys at 0 and 10,
// position 2.5 gives t = 0.25, so x going from 0 to 8 becomes 2. The display index is not tweened;
// it comes from the earlier key.
CCArmatureAnimation::Pose CCArmatureAnimation::poseAt(size_t boneIndex, double position, int* displayIndex) const {
    const std::vector<CCFrameData>& frames = m_tracks[boneIndex]->frames;
    // The last key frame at or before the position, and the one after it.
    size_t hi = 0;
    while (hi < frames.size() && frames[hi].frame <= position) ++hi;
    // Before the first key, that key's pose is used but its display is not yet applied.
    const CCFrameData& a = frames[hi == 0 ? 0 : hi - 1];
    *displayIndex = hi == 0 ? kCCDisplayIndexKeep : a.displayIndex;
    Pose p{a.x, a.y, a.scaleX, a.scaleY, a.rotation, static_cast<float>(a.r), static_cast<float>(a.g),
           static_cast<float>(a.b), static_cast<float>(a.opacity)};
    if (hi == 0 || hi >= frames.size()) return p;
    const CCFrameData& b = frames[hi];
    // The divisor is above zero, since b lies strictly after the position and a at or before it.
    float t = ease(m_easing, static_cast<float>((position - a.frame) / (b.frame - a.frame)));
    return Pose{lerp(a.x, b.x, t),         lerp(a.y, b.y, t),         lerp(a.scaleX, b.scaleX, t),
                lerp(a.scaleY, b.scaleY, t), lerp(a.rotation, b.rotation, t), lerp(a.r, b.r, t),
                lerp(a.g, b.g, t),         lerp(a.b, b.b, t),         lerp(a.opacity, b.opacity, t)};
}

void CCArmatureAnimation::applyPose() {
    m_poseDirty = false;
    if (!m_armature || !m_movement) return;
    const std::vector<CCBone*>& bones = m_armature->getBones();
    double position = m_inTransition ? 0.0 : static_cast<double>(m_tick) * m_movement->frameCount / m_duration;
    // At tick 1 of a 4-tick transition, blend is 0.25: three quarters old pose, one quarter frame
    // 0.
    float blend = m_inTransition ? static_cast<float>(m_transitionTick) / m_durationTo : 1.0f;
    for (size_t i = 0; i < bones.size() && i < m_tracks.size(); ++i) {
        if (!m_tracks[i]) continue;
        int display = kCCDisplayIndexKeep;
        Pose p = poseAt(i, position, &display);
        if (m_inTransition && i < m_fromPose.size()) {
            const Pose& f = m_fromPose[i];
            p = Pose{lerp(f.x, p.x, blend),         lerp(f.y, p.y, blend),         lerp(f.scaleX, p.scaleX, blend),
                     lerp(f.scaleY, p.scaleY, blend), lerp(f.rotation, p.rotation, blend), lerp(f.r, p.r, blend),
                     lerp(f.g, p.g, blend),         lerp(f.b, p.b, blend),         lerp(f.opacity, p.opacity, blend)};
        }
        CCBone* b = bones[i];
        b->setPosition(CCPoint(p.x, p.y));
        b->setScaleX(p.scaleX);
        b->setScaleY(p.scaleY);
        b->setRotation(p.rotation);
        ccColor3B c = ccc3(channel(p.r), channel(p.g), channel(p.b));
        const ccColor3B& old = b->getColor();
        if (old.r != c.r || old.g != c.g || old.b != c.b) b->setColor(c);
        uint8_t o = channel(p.opacity);
        if (o != b->getOpacity()) b->setOpacity(o);
        // Displays change only once the transition is over; until then the old display moves
        // towards the new pose.
        if (!m_inTransition) b->changeDisplayFromKeyFrame(display);
    }
}

// Calls the handlers in order and checks after each whether the rest may still run. Callers must
// return at once on false.
bool CCArmatureAnimation::deliver(std::vector<Event>& events) {
    if (events.empty()) return true;
    CCArmature* armature = m_armature;
    if (!armature) return false;
    unsigned int generation = m_generation;
    // Whoever a handler drops, the armature (and so this animation) lives
    // until the end of the frame.
    armature->retain();
    // An armature that was not running beforehand must not be taken for one removed by a handler.
    bool wasRunning = armature->isRunning();
    bool go = true;
    for (size_t i = 0; i < events.size() && go; ++i) {
        const Event& e = events[i];
        if (e.movement) {
            if (CCObject* target = m_movementFn ? m_movementTarget : nullptr) {
                SEL_MovementEventCallFunc fn = m_movementFn;
                // The ID is copied and the target retained because a handler may play another
                // movement or replace the target during the call.
                std::string id = m_movementID;
                target->retain();
                (target->*fn)(armature, e.type, id.c_str());
                target->release();
            }
        } else if (CCObject* target = m_frameFn ? m_frameTarget : nullptr) {
            SEL_FrameEventCallFunc fn = m_frameFn;
            CCBone* bone = armature->getBone(e.frame->bone);
            std::string name = e.frame->name;  // the data outlives nothing a handler may drop
            int defined = e.frame->frame;
            target->retain();
            (target->*fn)(bone, name.c_str(), defined, e.currentFrame);
            target->release();
        }
        // A count of 1 means that only the retain above still holds the armature.
        bool gone = armature->retainCount() <= 1 || (wasRunning && !armature->isRunning());
        if (gone || generation != m_generation) go = false;
    }
    events.clear();
    // Autorelease rather than release: update() still uses this animation after the return.
    armature->autorelease();
    return go;
}

void CCArmatureAnimation::update(float dt) {
    // A paused animation returns before delivering, so a pending START waits for resume().
    if (!m_armature || !m_movement || m_paused) return;
    std::vector<Event> events;
    if (!m_pending.empty()) {
        // Swapped into a local list so that a handler calling play() can fill m_pending while this
        // one is walked.
        events.swap(m_pending);
        if (!deliver(events)) return;
    }
    if (!m_playing) return;
    m_elapsed += static_cast<double>(dt) * m_speedScale;
    double ratio = m_elapsed / m_interval;
    // With an interval of 0.1 and 0.25 held, two ticks run and 0.05 stays. The 1e-6 counts a sum
    // just short of a whole interval as complete, which can leave a tiny negative rest, cleared
    // below.
    long ticks = static_cast<long>(std::floor(ratio + 1e-6));
    if (ticks <= 0) return;
    if (ticks > kMaxTicksPerUpdate) {
        ticks = kMaxTicksPerUpdate;
        m_elapsed = 0;
    } else {
        m_elapsed -= static_cast<double>(ticks) * m_interval;
        if (m_elapsed < 0) m_elapsed = 0;
    }
    // Both flags are tested again each round: a tick may complete the movement, and a handler may
    // pause, which does not raise m_generation.
    for (long k = 0; k < ticks && m_playing && !m_paused; ++k) {
        tick(events);
        if (!events.empty()) {
            applyPose();  // handlers see the pose of their frame
            if (!deliver(events)) return;
        }
    }
    // Ticks without events share this single pose update.
    if (m_poseDirty) applyPose();
}

}  // namespace engine
