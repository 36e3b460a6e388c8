/*
 * Gives widget tests a scene with an empty touch group, a way to touch it and a record of what the
 * widgets report. A test writes its images with the PNG helpers, creates widgets from the returned
 * paths and adds them to the group. Touches go in through the director's dispatcher, and the
 * resulting events end up as text lines in the journal, in the order they were sent. Log output is
 * captured from SetUp to TearDown, so tests can search it as well.
 */
#pragma once
// Shared by the widget-kind suites: a running scene with a touch group,
// touches injected through the director's touch dispatcher, PNG images
// written into a temporary folder, and an event journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/Widget.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace gui_kinds_test {

// Records the events of the widgets it listens to as "name:event".
class KindsJournal : public engine::CCObject {
public:
    // The event type is used directly as an index, so the names have to stand in the order of the
    // enum's values, with an entry for each value that can arrive.
    void onTouch(engine::CCObject* sender, engine::TouchEventType type) {
        static const char* const kinds[] = {"began", "moved", "ended", "canceled"};
        note(sender, kinds[type]);
    }
    void onClick(engine::CCObject* sender) { note(sender, "click"); }
    void onCheck(engine::CCObject* sender, engine::CheckBoxEventType type) {
        note(sender, type == engine::CHECKBOX_STATE_EVENT_SELECTED ? "selected" : "unselected");
    }
    // Notes that a change happened but not the new percent, which tests read from the slider.
    void onSlider(engine::CCObject* sender, engine::SliderEventType) { note(sender, "percent"); }
    // Covers touches and clicks. Check box and slider listeners are registered by the tests that
    // need them.
    void listen(engine::Widget* w) {
        w->addTouchEventListener(this, toucheventselector(KindsJournal::onTouch));
        w->addClickEventListener(this, clickeventselector(KindsJournal::onClick));
    }
    void note(engine::CCObject* sender, const char* what) {
        // The cast is unchecked, so the journal may only be registered with widgets. The name is
        // read when the event arrives, giving lines such as "ok:began".
        lines.push_back(static_cast<engine::Widget*>(sender)->getName() + std::string(":") + what);
    }
    std::vector<std::string> lines;
};

class KindsFixture : public render_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
        group = engine::TouchGroup::create();
        scene->addChild(group);
    }
    // The scene goes first, then the sprite frames, then the textures that those frames use. The
    // log capture stops last, so it still covers the teardown itself.
    void TearDown() override {
        journal.lines.clear();
        RenderFixture::TearDown();
        engine::CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        engine::CCTextureCache::purgeSharedTextureCache();
        engine::LogCapture::stop();
    }
    // The began, moved and ended phases of one touch must carry the same id. The default of 1
    // suits tests with a single finger.
    void inject(engine::CCTouchPhase phase, float x, float y, int id = 1) {
        director->getTouchDispatcher()->injectTouch(phase, id, x, y);
    }
    // Both phases are sent without a frame between them, so a cool-down or other timed step does
    // not advance during a tap.
    void tap(float x, float y) {
        inject(engine::CCTOUCHBEGAN, x, y);
        inject(engine::CCTOUCHENDED, x, y);
    }
    // A w × h PNG of one colour; returns its full path.
    std::string solidPng(const std::string& name, int w, int h, const engine::ccColor4B& c) {
        // Four bytes per pixel. The factors are widened before the multiplication, so it is not
        // done in int.
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
        return dir.write(name, vorn_test::encodePng8(w, h, 4, px.data()));
    }
    // A PNG whose left half is `left` and right half `right`.
    std::string halvesPng(const std::string& name, int w, int h, const engine::ccColor4B& left,
                          const engine::ccColor4B& right) {
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The integer division gives the spare column of an odd width to the right half: 5
                // wide means 2 left and 3 right.
                const engine::ccColor4B& c = x < w / 2 ? left : right;
                // Rows follow one another without padding. With w = 4, the pixel at x = 1, y = 2
                // starts at byte (2 * 4 + 1) * 4 = 36.
                unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        return dir.write(name, vorn_test::encodePng8(w, h, 4, px.data()));
    }
    bool logged(const std::string& text) const { return engine::LogCapture::contains(text); }
    int countLogged(const std::string& text) const {
        int n = 0;
        // Compares whole lines, so a longer line that merely includes the text does not count.
        for (const engine::LogLine& l : engine::LogCapture::lines())
            if (l.text == text) ++n;
        return n;
    }

    // Destroyed with the fixture object, after TearDown, so the images outlast the widgets made
    // from them.
    vorn_test::TempDir dir;
    engine::TouchGroup* group = nullptr;
    KindsJournal journal;
};

}  // namespace gui_kinds_test
