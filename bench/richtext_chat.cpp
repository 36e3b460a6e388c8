// The chat view: appending and laying out one typical message (80
// characters with two faces and a link) into views already holding 0, 100
// and 499 messages (row limit 500), beside the peer that builds the same
// label and face widgets by hand into a panel; and one frame of a 500-row
// chat view scrolling by a drag step, beside a plain clipping panel holding
// the same number of label widgets moved the same way.
// Target: the per-message time does not grow with the messages already in
// the view (the 499/0 ratio stays under 1.5) and stays within 4 times the
// hand-built peer; a scrolling frame costs within 2 times the plain panel.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/ui/CCSRichText.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Label.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

// 80 characters of text around two faces and a tagged link.
const char* kRichTextBenchMessage =
    "<m><text value=\"Kaelen: anyone up for the tower run tonight [smile] we need a healer \" color=\"16777215\"/>"
    "<text value=\"[Join]\" color=\"65280\" tag=\"42\" underLine=\"true\"/>"
    "<text value=\" bring potions [wave] ok\" color=\"16777215\"/></m>";

class RichTextBenchFaces : public CCObject {
public:
    Widget* face(const char*) {
        Layout* w = Layout::create();
        w->setSize(CCSize(24, 24));
        return w;
    }
};

struct RichTextBenchScene {
    RichTextBenchScene() {
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
        scene = CCScene::create();
        CCDirector::sharedDirector()->runWithScene(scene);
        group = TouchGroup::create();
        scene->addChild(group);
    }
    ~RichTextBenchScene() {
        CCDirector::sharedDirector()->purgeDirector();
        CCGLView::purgeSharedView();
        PoolManager::drainBottom();
    }
    CCScene* scene = nullptr;
    TouchGroup* group = nullptr;
};

CCSRichText* richTextBenchView(RichTextBenchScene& s, RichTextBenchFaces& faces, int messages) {
    CCSRichText* rt = CCSRichText::create(600, 400);
    rt->setPosition(CCPoint(480, 320));
    rt->setFontSize(20);
    rt->setMaxRowCount(500);
    rt->setOnTextRichParseListener(&faces, static_cast<SEL_RichTextParse>(&RichTextBenchFaces::face));
    s.group->addWidget(rt);
    for (int i = 0; i < messages; ++i) rt->appendContent(kRichTextBenchMessage, 0xFFFFFF);
    rt->reloadData();
    PoolManager::drainBottom();
    return rt;
}

void BM_RichTextAppendMessage(benchmark::State& state) {
    RichTextBenchScene s;
    RichTextBenchFaces faces;
    CCSRichText* rt = richTextBenchView(s, faces, static_cast<int>(state.range(0)));
    const unsigned int keep = static_cast<unsigned int>(state.range(0)) + 1;
    for (auto _ : state) {
        rt->appendContent(kRichTextBenchMessage, 0xFFFFFF);
        rt->reloadData();
        state.PauseTiming();
        // Back to the starting count so every iteration appends into the
        // same number of messages.
        if (rt->getCurLineCount() >= keep && keep < 500) {
            rt->setMaxRowCount(keep - 1 > 0 ? keep - 1 : 1);
            rt->reloadData();
            rt->setMaxRowCount(500);
        }
        PoolManager::drainBottom();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RichTextAppendMessage)->Arg(1)->Arg(100)->Arg(499);

// The peer: the same widgets made by hand (four wrapped text runs, an
// underline, two face panels) added to a panel, and removed again.
void BM_RichTextPeerHandBuilt(benchmark::State& state) {
    RichTextBenchScene s;
    Layout* panel = Layout::create();
    panel->setSize(CCSize(600, 400));
    s.group->addWidget(panel);
    RichTextBenchFaces faces;
    const char* runs[] = {"Kaelen: anyone up for the tower run tonight ", " we need a healer ", "[Join]",
                          " bring potions ", " ok"};
    std::vector<Widget*> made;
    for (auto _ : state) {
        float x = 0;
        for (const char* text : runs) {
            Label* label = Label::create();
            label->setFontSize(20);
            label->enableStroke(ccc3(0, 0, 0), 1);
            label->setAnchorPoint(CCPoint(0, 0));
            label->setText(text);
            label->setPosition(CCPoint(x, 0));
            x += label->getSize().width;
            panel->addChild(label);
            made.push_back(label);
        }
        for (int f = 0; f < 2; ++f) {
            Widget* face = faces.face("f");
            panel->addChild(face);
            made.push_back(face);
        }
        state.PauseTiming();
        for (Widget* w : made) w->removeFromParentAndCleanup(true);
        made.clear();
        PoolManager::drainBottom();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RichTextPeerHandBuilt);

void BM_RichTextScrollFrame500(benchmark::State& state) {
    RichTextBenchScene s;
    RichTextBenchFaces faces;
    CCSRichText* rt = richTextBenchView(s, faces, 500);
    Widget* content = rt->getContentWidget();
    const float bottom = content->getPositionY();
    float dy = 0;
    for (auto _ : state) {
        dy = dy > 300 ? 0 : dy + 3;
        content->setPositionY(bottom - dy);  // a drag step
        CCDirector::sharedDirector()->stepFrame(1.0f / 60);
    }
    state.counters["nodes"] = static_cast<double>(content->getChildrenCount());
}
BENCHMARK(BM_RichTextScrollFrame500);

// The peer: a clipping panel with as many label widgets, moved the same way.
void BM_RichTextPeerPanelFrame(benchmark::State& state) {
    RichTextBenchScene s;
    RichTextBenchFaces faces;
    CCSRichText* probe = richTextBenchView(s, faces, 500);
    const unsigned int count = probe->getContentWidget()->getChildrenCount();
    probe->removeFromParentAndCleanup(true);
    Layout* panel = Layout::create();
    panel->setSize(CCSize(600, 400));
    panel->setClippingEnabled(true);
    panel->setPosition(CCPoint(180, 120));
    s.group->addWidget(panel);
    Widget* content = Widget::create();
    panel->addChild(content);
    for (unsigned int i = 0; i < count; ++i) {
        Label* label = Label::create();
        label->setFontSize(20);
        label->setText("tower run tonight");
        label->setPosition(CCPoint(8, -8.0f - 10.0f * i));
        content->addChild(label);
    }
    PoolManager::drainBottom();
    float dy = 0;
    for (auto _ : state) {
        dy = dy > 300 ? 0 : dy + 3;
        content->setPositionY(4000 - dy);
        CCDirector::sharedDirector()->stepFrame(1.0f / 60);
    }
}
BENCHMARK(BM_RichTextPeerPanelFrame);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_RichTextAppendMessage/499", "BM_RichTextAppendMessage/1",
                     "append into 499 messages / into 1", "below 1.5");
        r.printRatio("BM_RichTextAppendMessage/100", "BM_RichTextPeerHandBuilt", "append and lay out / hand-built",
                     "below 4");
        r.printRatio("BM_RichTextScrollFrame500", "BM_RichTextPeerPanelFrame", "500-row scroll frame / plain panel",
                     "below 2");
    });
}
