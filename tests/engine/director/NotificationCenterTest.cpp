/*
 * Posts notifications and checks from an event log which observers hear them and in what order. A
 * native observer is a target with a member function; a script observer is a handler number, and a
 * fake script engine records its calls and its release. The fixture has a center of its own for
 * each test, and only the last test uses the shared one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/CCNotificationCenter.h"
#include "tests/engine/scene/FakeScriptEngine.h"

using namespace engine;

namespace {

typedef std::vector<std::string> Events;

class Listener : public CCObject {
public:
    Listener(const std::string& name, Events* ev) : m_name(name), m_events(ev) {}
    void heard(CCObject* object) {
        lastObject = object;
        m_events->push_back(m_name);
        if (inside) {
            // Runs a copy, so the callback may assign to inside without destroying the function
            // being executed.
            std::function<void()> fn = inside;
            fn();
        }
    }
    void other(CCObject*) { m_events->push_back(m_name + ".other"); }
    std::function<void()> inside;
    CCObject* lastObject = nullptr;

private:
    std::string m_name;
    Events* m_events;
};

// The cast turns a Listener member into a CCObject member pointer, so the target registered with
// it must really be a Listener.
const CallObjectFn kHeard = static_cast<CallObjectFn>(&Listener::heard);
const CallObjectFn kOther = static_cast<CallObjectFn>(&Listener::other);

class NotificationCenterTest : public ::testing::Test {
protected:
    CCNotificationCenter center;  // a private centre; the shared one is the director's business
    Events ev;
};

}  // namespace

TEST_F(NotificationCenterTest, OrderAndObjectFilter) {
    CCObject x, y;
    Listener a("a", &ev), b("b", &ev), c("c", &ev), other("other", &ev);
    center.addObserver(&a, kHeard, "n", nullptr);
    center.addObserver(&b, kHeard, "n", &x);
    center.addObserver(&c, kHeard, "n", nullptr);
    center.addObserver(&other, kHeard, "m", nullptr);

    struct Case {
        CCObject* object;
        Events expected;
    } cases[] = {{&x, {"a", "b", "c"}}, {&y, {"a", "c"}}, {nullptr, {"a", "c"}}};
    // A null filter hears every post of the name, while b hears only posts about x. A post without
    // an object therefore reaches a and c but not b.
    for (const Case& k : cases) {
        ev.clear();
        center.postNotification("n", k.object);
        EXPECT_EQ(k.expected, ev);
        EXPECT_EQ(k.object, a.lastObject);
    }
    ev.clear();
    center.postNotification("m");
    // A name without observers is no error and logs nothing.
    center.postNotification("unknown");
    EXPECT_EQ((Events{"other"}), ev);
}

TEST_F(NotificationCenterTest, DuplicatesIgnoredAndRemovalCounts) {
    Listener a("a", &ev), b("b", &ev);
    center.addObserver(&a, kHeard, "n", nullptr);
    center.addObserver(&a, kOther, "n", nullptr);  // same target and name: ignored
    center.addObserver(&a, kHeard, "m", nullptr);
    center.addObserver(&b, kHeard, "n", nullptr);
    // The same target under another name is a separate entry: a for "n", a for "m" and b for "n".
    EXPECT_EQ(3u, center.observerCount());
    center.postNotification("n");
    EXPECT_EQ((Events{"a", "b"}), ev);

    center.removeObserver(&a, "n");
    // Removing a name the target never observed changes nothing.
    center.removeObserver(&a, "absent");
    ev.clear();
    center.postNotification("n");
    center.postNotification("m");
    EXPECT_EQ((Events{"b", "a"}), ev);
    // Only the entry for "m" is left of a's two, so the count is 1, and a repeated call finds
    // none.
    EXPECT_EQ(1, center.removeAllObservers(&a));
    EXPECT_EQ(0, center.removeAllObservers(&a));
    EXPECT_EQ(1, center.removeAllObservers(&b));
    EXPECT_EQ(0u, center.observerCount());
}

TEST_F(NotificationCenterTest, ObserversChangingTheListDuringAPost) {
    Listener a("a", &ev), b("b", &ev), c("c", &ev), d("d", &ev);
    center.addObserver(&a, kHeard, "n", nullptr);
    center.addObserver(&b, kHeard, "n", nullptr);
    center.addObserver(&c, kHeard, "n", nullptr);
    // The first post logs a, whose callback removes b and a itself and adds d; c still hears it,
    // giving a, c. The second post finds c and d.
    a.inside = [&] {
        center.removeObserver(&b, "n");       // a later one: not called
        center.removeAllObservers(&a);        // itself
        center.addObserver(&d, kHeard, "n", nullptr);  // hears the next post
    };
    center.postNotification("n");
    EXPECT_EQ((Events{"a", "c"}), ev);
    ev.clear();
    center.postNotification("n");
    EXPECT_EQ((Events{"c", "d"}), ev);
}

TEST_F(NotificationCenterTest, ScriptObserversGetTheNameAndAreReleased) {
    vorn_test::ScopedFakeScriptEngine fake;
    Listener owner("owner", &ev), native("native", &ev);
    center.addObserver(&native, kHeard, "n", nullptr);
    center.registerScriptObserver(&owner, 21, "n");
    center.registerScriptObserver(&owner, 22, "n");  // duplicate: its handler goes back
    center.registerScriptObserver(&owner, 23, "m");
    // The refused handler 22 is released at once, while 21 stays registered.
    EXPECT_EQ((std::vector<int>{22}), fake.record().removed);
    EXPECT_EQ(21, center.getObserverHandlerByName("n"));
    EXPECT_EQ(23, center.getObserverHandlerByName("m"));
    // 0 stands for no handler under that name.
    EXPECT_EQ(0, center.getObserverHandlerByName("x"));

    // Script calls write to the same log as the listeners, which shows that both kinds are served
    // in the order they were added.
    fake.record().onInvoke = [&](int handler, const std::vector<ScriptArg>&) {
        ev.push_back("script" + std::to_string(handler));
    };
    center.postNotification("n");
    EXPECT_EQ((Events{"native", "script21"}), ev);
    // The script handler receives the notification's name as a string argument.
    EXPECT_EQ((std::vector<std::string>{"n"}), fake.record().stringsFor(21));

    // Removing the native observer of the same target and name leaves the
    // script one alone, and the reverse.
    center.addObserver(&owner, kHeard, "n", nullptr);
    center.removeObserver(&owner, "n");
    EXPECT_EQ(21, center.getObserverHandlerByName("n"));
    center.unregisterScriptObserver(&owner, "n");
    EXPECT_EQ(0, center.getObserverHandlerByName("n"));
    EXPECT_EQ((std::vector<int>{22, 21}), fake.record().removed);
    // Only handler 23 for "m" is left for this target; removing it also releases the handler.
    EXPECT_EQ(1, center.removeAllObservers(&owner));
    EXPECT_EQ((std::vector<int>{22, 21, 23}), fake.record().removed);
}

TEST(SharedNotificationCenterTest, PurgeReleasesScriptHandlersAndRecreates) {
    vorn_test::ScopedFakeScriptEngine fake;
    CCNotificationCenter* first = CCNotificationCenter::sharedNotificationCenter();
    EXPECT_EQ(first, CCNotificationCenter::sharedNotificationCenter());
    CCObject owner;
    first->registerScriptObserver(&owner, 31, kDirectorWillExitNotification);
    // Deletes the shared center, so first must not be used from here on.
    CCNotificationCenter::purgeNotificationCenter();
    EXPECT_EQ((std::vector<int>{31}), fake.record().removed);
    // Looks for the handler rather than comparing addresses, as a new center could be given the
    // old one's memory.
    EXPECT_EQ(0, CCNotificationCenter::sharedNotificationCenter()->getObserverHandlerByName(
                     kDirectorWillExitNotification));
}
