/*
 * Drives a CCScheduler by hand, with chosen tick lengths, and compares the calls it makes with
 * exact expected lists. A Target stands in for a scheduled object: each call goes through rec(),
 * which notes the elapsed time, appends "name:what" to a shared Events list and then runs an
 * optional hook, so tests can change the schedule in the middle of a tick. Because the list is
 * shared, its order is the order of the calls, across targets and, in the last test, script
 * handlers too. Targets keep a raw scheduler pointer that their destructor uses, so the scheduler
 * has to outlive them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/CCScheduler.h"
#include "tests/engine/scene/FakeScriptEngine.h"

using namespace engine;

namespace {

typedef std::vector<std::string> Events;

// A target that records its calls and can run code inside them. Like every
// target it unschedules itself before it dies.
class Target : public CCObject {
public:
    // A null ev is allowed: the target then keeps only its elapsed times.
    Target(CCScheduler* s, const std::string& name, Events* ev) : m_scheduler(s), m_name(name), m_events(ev) {}
    ~Target() override { m_scheduler->unscheduleAllForTarget(this); }
    void update(float dt) override { rec("update", dt); }
    void tickA(float dt) { rec("a", dt); }
    void tickB(float dt) { rec("b", dt); }

    // Runs after the call has been recorded and receives "update", "a" or "b", so one hook can
    // tell the three entry points apart.
    std::function<void(const std::string&)> inside;
    std::vector<float> elapsed;

private:
    void rec(const std::string& what, float dt) {
        elapsed.push_back(dt);
        if (m_events) m_events->push_back(m_name + ":" + what);
        // A copy: the callback may destroy this target.
        if (inside) {
            std::function<void(const std::string&)> fn = inside;
            fn(what);
        }
    }
    CCScheduler* m_scheduler;
    std::string m_name;
    Events* m_events;
};

// The cast turns a Target member into the scheduler's general callback type. Calling through it is
// valid only on an object that really is a Target.
const ScheduleFn kA = static_cast<ScheduleFn>(&Target::tickA);
const ScheduleFn kB = static_cast<ScheduleFn>(&Target::tickB);

class SchedulerTest : public ::testing::Test {
protected:
    // A fixture member outlives the test body, so local Targets can still unschedule themselves
    // when they are destroyed.
    CCScheduler scheduler;
    Events ev;
};

}  // namespace

TEST_F(SchedulerTest, UpdatesRunByPriorityThenRegistration) {
    Target p0(&scheduler, "p0", &ev), m1(&scheduler, "m1", &ev), p1(&scheduler, "p1", &ev),
        q0(&scheduler, "q0", &ev), m5(&scheduler, "m5", &ev);
    // Registration order differs from priority order on purpose. Lower numbers run first: -5, -1,
    // 0, 0, 1, and p0 precedes q0 only because it was registered earlier.
    scheduler.scheduleUpdateForTarget(&p0, 0, false);
    scheduler.scheduleUpdateForTarget(&m1, -1, false);
    scheduler.scheduleUpdateForTarget(&p1, 1, false);
    scheduler.scheduleUpdateForTarget(&q0, 0, false);
    scheduler.scheduleUpdateForTarget(&m5, -5, false);
    scheduler.update(0.5f);
    EXPECT_EQ((Events{"m5:update", "m1:update", "p0:update", "q0:update", "p1:update"}), ev);

    // Scheduling again changes the priority instead of adding a second entry.
    scheduler.scheduleUpdateForTarget(&p1, -1, false);
    scheduler.scheduleUpdateForTarget(&q0, 0, false);  // same priority: stays in place
    EXPECT_EQ(5u, scheduler.updateCount());
    ev.clear();
    scheduler.update(0.5f);
    // p1 moved from 1 to -1 and lands behind m1, which already held that priority. q0 was given
    // its old priority again and keeps its place after p0.
    EXPECT_EQ((Events{"m5:update", "m1:update", "p1:update", "p0:update", "q0:update"}), ev);
    EXPECT_FLOAT_EQ(0.5f, p0.elapsed.back());

    scheduler.unscheduleUpdateForTarget(&m1);
    ev.clear();
    scheduler.update(0.5f);
    EXPECT_EQ((Events{"m5:update", "p1:update", "p0:update", "q0:update"}), ev);
}

TEST_F(SchedulerTest, IntervalRepeatDelayCounts) {
    struct Case {
        float interval;
        unsigned int repeat;
        float delay;
        float dt;
        int frames;
        std::vector<int> fireFrames;  // 1-based frames on which it fired
    } cases[] = {
        {0, kCCRepeatForever, 0, 0.25f, 4, {1, 2, 3, 4}},
        {0.5f, kCCRepeatForever, 0, 0.25f, 8, {2, 4, 6, 8}},
        {0.5f, 2, 0, 0.25f, 12, {2, 4, 6}},             // repeat 2 fires 3 times
        {0, 0, 1.0f, 0.25f, 8, {4}},                     // once, after the delay
        {1.0f, 1, 0.5f, 0.25f, 12, {2, 6}},              // delay, then the interval
        {0.5f, kCCRepeatForever, 0, 2.0f, 3, {1, 2, 3}}, // long ticks: one fire each, no catch-up
        {0.75f, kCCRepeatForever, 0, 0.5f, 6, {2, 3, 5, 6}}, // phase kept across fires
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new scheduler per case keeps timers from leaking between rows. It is declared before
        // the target because locals are destroyed in reverse order.
        CCScheduler s;
        Events local;
        Target t(&s, "t", &local);
        s.scheduleSelector(kA, &t, c.interval, c.repeat, c.delay, false);
        std::vector<int> fired;
        // Traced for interval 1, repeat 1, delay 0.5 with ticks of 0.25: the delay is used up on
        // frame 2, and four more ticks make the interval, so the second fire is on frame 6. For
        // interval 0.75 with ticks of 0.5, frame 2 reaches 1.0 and carries 0.25 over, so frame 3
        // reaches 0.75 and fires again.
        for (int f = 1; f <= c.frames; ++f) {
            size_t before = local.size();
            s.update(c.dt);
            if (local.size() > before) fired.push_back(f);
        }
        EXPECT_EQ(c.fireFrames, fired) << "case " << index;
        bool finite = c.repeat != kCCRepeatForever;
        // A finite entry removes itself after its last fire, while an endless one is still
        // registered.
        EXPECT_EQ(finite ? 0u : 1u, s.selectorCount()) << "case " << index;
        ++index;
    }
}

TEST_F(SchedulerTest, CallbackReceivesTimeSinceItsPreviousFire) {
    Target t(&scheduler, "t", nullptr);
    scheduler.scheduleSelector(kA, &t, 0.5f, false);
    for (int i = 0; i < 4; ++i) scheduler.update(0.25f);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), t.elapsed);
    // Scaled time drives the timers: one tick of 0.25 now counts as 0.5, enough for a whole
    // interval.
    scheduler.setTimeScale(2);
    scheduler.update(0.25f);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f}), t.elapsed);
    scheduler.setTimeScale(1);

    // A long tick fires once; the intervals it covered are not made up later.
    t.elapsed.clear();
    // 2.25 is four intervals of 0.5 plus 0.25. The remainder is carried, so two ticks of 0.125
    // complete the next interval, and the callback is given 0.5, carried part included.
    scheduler.update(2.25f);
    for (int i = 0; i < 3; ++i) scheduler.update(0.125f);
    EXPECT_EQ((std::vector<float>{2.25f, 0.5f}), t.elapsed);
}

TEST_F(SchedulerTest, ReschedulingRestartsInsteadOfDuplicating) {
    Target t(&scheduler, "t", &ev);
    scheduler.scheduleSelector(kA, &t, 0.25f, 1, 0, false);
    scheduler.update(0.25f);   // the first of its two fires
    scheduler.update(0.125f);  // half way to the second
    // A fresh start: two fires, 0.5 s apart, counted from now.
    scheduler.scheduleSelector(kA, &t, 0.5f, 1, 0, false);
    EXPECT_EQ(1u, scheduler.selectorCount());
    EXPECT_TRUE(scheduler.isScheduled(kA, &t));
    EXPECT_FALSE(scheduler.isScheduled(kB, &t));
    std::vector<int> fires;
    // Four ticks of 0.125 make 0.5, hence frames 4 and 8. Had the earlier 0.125 of progress
    // survived, the first fire would come on frame 3; running on to frame 12 shows there is no
    // third.
    for (int i = 1; i <= 12; ++i) {
        size_t before = ev.size();
        scheduler.update(0.125f);
        if (ev.size() > before) fires.push_back(i);
    }
    EXPECT_EQ((std::vector<int>{4, 8}), fires);
    EXPECT_FALSE(scheduler.isScheduled(kA, &t));
    scheduler.scheduleSelector(kA, &t, 0.25f, false);

    scheduler.scheduleSelector(kB, &t, 0, false);  // another operation of the same target is its own entry
    EXPECT_EQ(2u, scheduler.selectorCount());
    scheduler.unscheduleSelector(kA, &t);
    ev.clear();
    // This tick is as long as the interval of kA, so a surviving entry would show up as "t:a".
    scheduler.update(0.25f);
    EXPECT_EQ((Events{"t:b"}), ev);
}

TEST_F(SchedulerTest, CallbacksMayUnscheduleAndScheduleDuringTheTick) {
    Target a(&scheduler, "a", &ev), b(&scheduler, "b", &ev), c(&scheduler, "c", &ev), d(&scheduler, "d", &ev);
    scheduler.scheduleUpdateForTarget(&a, 0, false);
    scheduler.scheduleSelector(kA, &a, 0, false);
    scheduler.scheduleSelector(kA, &b, 0, false);
    scheduler.scheduleSelector(kA, &c, 0, false);
    // The hook also runs for a's update call, which comes first in the tick, so it acts only on
    // the selector call.
    a.inside = [&](const std::string& what) {
        if (what != "a") return;
        scheduler.unscheduleSelector(kA, &a);  // itself
        scheduler.unscheduleAllForTarget(&b);  // a later one: skipped from now on
        scheduler.scheduleSelector(kA, &d, 0, false);  // a new one: from the next tick
        scheduler.scheduleUpdateForTarget(&d, -10, false);
    };
    scheduler.update(0.1f);
    EXPECT_EQ((Events{"a:update", "a:a", "c:a"}), ev);
    ev.clear();
    scheduler.update(0.1f);
    // d's update leads because of its priority of -10, while its selector comes last because it
    // was added last.
    EXPECT_EQ((Events{"d:update", "a:update", "c:a", "d:a"}), ev);

    // A target dying inside its own callback (its destructor unschedules it).
    Target* mortal = new Target(&scheduler, "m", &ev);
    // Two entries for one object: its death in the first must also cancel the second, so "m:b" may
    // not appear.
    scheduler.scheduleSelector(kA, mortal, 0, false);
    scheduler.scheduleSelector(kB, mortal, 0, false);
    mortal->inside = [&](const std::string&) { delete mortal; };
    ev.clear();
    scheduler.update(0.1f);
    EXPECT_EQ((Events{"d:update", "a:update", "c:a", "d:a", "m:a"}), ev);

    // Everything, from inside a tick.
    c.inside = [&](const std::string&) { scheduler.unscheduleAll(); };
    ev.clear();
    scheduler.update(0.1f);
    // d's selector was still due in this tick, but clearing the schedule from c's callback stops
    // it as well.
    EXPECT_EQ((Events{"d:update", "a:update", "c:a"}), ev);
    EXPECT_EQ(0u, scheduler.updateCount() + scheduler.selectorCount());
}

TEST_F(SchedulerTest, PausedTargetsAreSkipped) {
    Target t(&scheduler, "t", &ev), u(&scheduler, "u", &ev);
    scheduler.scheduleUpdateForTarget(&t, 0, true);
    scheduler.scheduleSelector(kA, &u, 0.5f, false);
    EXPECT_TRUE(scheduler.isTargetPaused(&t));
    EXPECT_FALSE(scheduler.isTargetPaused(&u));
    scheduler.update(0.5f);
    EXPECT_EQ((Events{"u:a"}), ev);

    scheduler.pauseTarget(&u);
    scheduler.resumeTarget(&t);
    ev.clear();
    // The 1.5 seconds spent paused would be three intervals for u. After resuming, 0.25 is still
    // short of 0.5, so it stays silent.
    for (int i = 0; i < 3; ++i) scheduler.update(0.5f);
    EXPECT_EQ((Events{"t:update", "t:update", "t:update"}), ev);
    // A paused timer does not advance.
    scheduler.resumeTarget(&u);
    ev.clear();
    scheduler.update(0.25f);
    EXPECT_EQ((Events{"t:update"}), ev);
    EXPECT_FALSE(scheduler.isTargetPaused(nullptr));
}

TEST_F(SchedulerTest, ScriptEntriesRunLastAndOwnTheirHandlers) {
    vorn_test::ScopedFakeScriptEngine fake;
    Target t(&scheduler, "t", &ev);
    scheduler.scheduleUpdateForTarget(&t, 5, false);
    unsigned int every = scheduler.scheduleScriptFunc(11, 0, false);
    unsigned int half = scheduler.scheduleScriptFunc(12, 0.5f, false);
    unsigned int paused = scheduler.scheduleScriptFunc(13, 0, true);
    // Handler 0 is refused with the result 0, so 0 never names a real entry.
    EXPECT_EQ(0u, scheduler.scheduleScriptFunc(0, 0, false));
    EXPECT_GT(every, 0u);
    EXPECT_NE(every, half);
    EXPECT_EQ(3u, scheduler.scriptEntryCount());

    fake.record().onInvoke = [&](int handler, const std::vector<ScriptArg>& args) {
        ev.push_back("script" + std::to_string(handler));
        ASSERT_EQ(1u, args.size());
        EXPECT_EQ(ScriptArg::Kind::Float, args[0].kind);
        if (handler == 12) {
            EXPECT_DOUBLE_EQ(0.5, args[0].f);
        }
    };
    scheduler.update(0.25f);
    scheduler.update(0.25f);
    // Even a target with priority 5 runs before the scripts. Handler 13 is absent because its
    // entry was created paused.
    EXPECT_EQ((Events{"t:update", "script11", "t:update", "script11", "script12"}), ev);

    scheduler.unscheduleScriptEntry(every);
    scheduler.unscheduleScriptEntry(every);  // once only
    EXPECT_EQ((std::vector<int>{11}), fake.record().removed);

    // An entry unscheduling itself from its own call.
    fake.record().onInvoke = [&](int handler, const std::vector<ScriptArg>&) {
        if (handler == 12) scheduler.unscheduleScriptEntry(half);
    };
    scheduler.update(0.5f);
    scheduler.update(0.5f);
    EXPECT_EQ((std::vector<int>{11, 12}), fake.record().removed);
    int calls12 = 0;
    for (const auto& c : fake.record().calls) calls12 += c.handler == 12 ? 1 : 0;
    // One call came from the earlier ticks and one from the first tick of 0.5, in which the entry
    // removed itself.
    EXPECT_EQ(2, calls12);

    scheduler.unscheduleAll();
    // Clearing the schedule releases the paused entry's handler too, and does not release 11 and
    // 12 a second time.
    EXPECT_EQ((std::vector<int>{11, 12, 13}), fake.record().removed);
    EXPECT_EQ(0u, scheduler.scriptEntryCount());
    EXPECT_NE(0u, paused);
}
