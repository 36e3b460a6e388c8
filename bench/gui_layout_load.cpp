// Loading a JSON layout of 2,000 widgets (a root panel, 39 panels of 50 or 51
// widgets each: image views, buttons, check boxes, loading bars, sliders and
// panels, every one with its common and colour options) through the engine's
// layout reader, from a file the benchmark writes. The tree is released
// after each load.
// Peer: the floor of any such reader in the same run: reading the same file,
// a bare RapidJSON parse of it, and creating and adding 2,000 bare CCNodes.
// Target: layout load / peer at most 2x.
// Also measured: the same widgets made and set up by hand (BM_WidgetsByHand),
// which separates the widget library's own cost from the reader's.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Layout.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/GUIReader.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"

using namespace engine;

namespace {

const int kWidgets = 2000;

std::string layoutBenchOptions(const std::string& name, int i) {
    return "\"name\":\"" + name + "\",\"tag\":" + std::to_string(i) + ",\"x\":" + std::to_string((i * 13) % 900) +
           ",\"y\":" + std::to_string((i * 7) % 600) +
           ",\"width\":40,\"height\":20,\"anchorPointX\":0.5,\"anchorPointY\":0.5,\"touchAble\":true,"
           "\"visible\":true,\"opacity\":230,\"colorR\":200,\"colorG\":180,\"colorB\":160";
}

std::string layoutBenchJson() {
    static const char* kKinds[] = {"ImageView", "Button", "CheckBox", "LoadingBar", "Slider", "Panel"};
    std::string groups;
    int id = 1;
    for (int g = 0; g < 39; ++g) {
        std::string leaves;
        for (int l = 0; l < 50 + (g < 10 ? 1 : 0); ++l, ++id) {
            const char* kind = kKinds[id % 6];
            std::string extra = std::string(kind) == "LoadingBar" ? ",\"percent\":40" : "";
            leaves += std::string(leaves.empty() ? "" : ",") + "{\"classname\":\"" + kind + "\",\"options\":{" +
                      layoutBenchOptions("w" + std::to_string(id), id) + extra + "},\"children\":[]}";
        }
        groups += std::string(groups.empty() ? "" : ",") + "{\"classname\":\"Panel\",\"options\":{" +
                  layoutBenchOptions("g" + std::to_string(g), id) + "},\"children\":[" + leaves + "]}";
        ++id;
    }
    return "{\"version\":\"1.0.0.0\",\"designWidth\":960,\"designHeight\":640,\"widgetTree\":"
           "{\"classname\":\"Panel\",\"options\":{\"name\":\"root\",\"width\":960,\"height\":640},\"children\":[" +
           groups + "]}}";
}

struct LayoutBenchFile {
    LayoutBenchFile() {
        char dir[] = "/tmp/vorn-layout-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        folder = dir;
        path = folder + "/bench.json";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::string json = layoutBenchJson();
        std::fwrite(json.data(), 1, json.size(), f);
        std::fclose(f);
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
    }
    ~LayoutBenchFile() {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

LayoutBenchFile& layoutBenchFile() {
    static LayoutBenchFile file;
    return file;
}

int layoutBenchCount(CCNode* node) {
    int n = dynamic_cast<Widget*>(node) ? 1 : 0;
    for (CCNode* c : node->getChildren()) n += layoutBenchCount(c);
    return n;
}

void BM_LayoutLoad(benchmark::State& state) {
    const std::string& path = layoutBenchFile().path;
    Widget* check = GUIReader::shareReader()->widgetFromJsonFile(path.c_str());
    if (!check || layoutBenchCount(check) != kWidgets) {
        state.SkipWithError("the layout did not build 2,000 widgets");
        return;
    }
    PoolManager::drainBottom();
    for (auto _ : state) {
        Widget* root = GUIReader::shareReader()->widgetFromJsonFile(path.c_str());
        benchmark::DoNotOptimize(root);
        PoolManager::drainBottom();
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_LayoutLoad)->Unit(benchmark::kMillisecond);

void BM_ParseAndBareNodes(benchmark::State& state) {
    const std::string& path = layoutBenchFile().path;
    for (auto _ : state) {
        std::string text;
        CCFileUtils::sharedFileUtils()->readFile(CCFileUtils::sharedFileUtils()->fullPathForFilename(path), &text);
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.IsObject());
        CCNode* root = CCNode::create();
        for (int i = 1; i < kWidgets; ++i) root->addChild(CCNode::create());
        benchmark::DoNotOptimize(root);
        PoolManager::drainBottom();
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_ParseAndBareNodes)->Unit(benchmark::kMillisecond);

// The same 2,000 widgets made and set up by hand (no file, no JSON): what
// the widget library itself costs, so that the reader's own share is the
// difference to BM_LayoutLoad.
Widget* layoutBenchKind(int id) {
    switch (id % 6) {
        case 0: return ImageView::create();
        case 1: return Button::create();
        case 2: return CheckBox::create();
        case 3: {
            LoadingBar* bar = LoadingBar::create();
            bar->setPercent(40);
            return bar;
        }
        case 4: return Slider::create();
        default: return Layout::create();
    }
}

void layoutBenchSetUp(Widget* w, const std::string& name, int i) {
    w->setName(name);
    w->setTag(i);
    w->setSize(CCSize(40, 20));
    w->setPosition(CCPoint(static_cast<float>((i * 13) % 900), static_cast<float>((i * 7) % 600)));
    w->setAnchorPoint(CCPoint(0.5f, 0.5f));
    w->setTouchEnabled(true);
    w->setVisible(true);
    w->setOpacity(230);
    w->setColor(ccc3(200, 180, 160));
}

void BM_WidgetsByHand(benchmark::State& state) {
    for (auto _ : state) {
        Layout* root = Layout::create();
        root->setName("root");
        root->setSize(CCSize(960, 640));
        int id = 1;
        for (int g = 0; g < 39; ++g) {
            Layout* group = Layout::create();
            for (int l = 0; l < 50 + (g < 10 ? 1 : 0); ++l, ++id) {
                Widget* w = layoutBenchKind(id);
                layoutBenchSetUp(w, "w" + std::to_string(id), id);
                group->addChild(w);
            }
            layoutBenchSetUp(group, "g" + std::to_string(g), id);
            root->addChild(group);
            ++id;
        }
        benchmark::DoNotOptimize(root);
        PoolManager::drainBottom();
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_WidgetsByHand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_LayoutLoad", "BM_ParseAndBareNodes",
                     "layout of 2,000 widgets / parse + 2,000 bare nodes", "at most 2");
        // Where the time goes (the reader's share over construction), not a target.
        r.printRatio("BM_LayoutLoad", "BM_WidgetsByHand", "layout of 2,000 widgets / the same widgets made by hand",
                     "report");
    });
}
