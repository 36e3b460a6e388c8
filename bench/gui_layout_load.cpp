// Loading a JSON layout of 2,000 widgets (a root panel, 39 panels of 50 or 51
// widgets each: image views, buttons, check boxes, loading bars, sliders and
// panels, every one with its common and colour options) through the engine's
// layout reader, from a file the benchmark writes. The tree is released
// after each load.
// Peer: the floor of any such reader in the same run: reading the same file,
// a bare RapidJSON parse of it, and creating and adding 2,000 bare CCNodes.
// Target: layout load / peer at most 2x.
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

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_LayoutLoad", "BM_ParseAndBareNodes",
                     "layout of 2,000 widgets / parse + 2,000 bare nodes", "at most 2");
    });
}
