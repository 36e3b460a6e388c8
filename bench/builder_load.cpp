// Reading a builder file of 1,000 nodes against a bare RapidJSON parse of
// the same text plus making 1,000 bare nodes, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include <rapidjson/document.h>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/builder/CCBReader.h"
#include "engine/builder/CCNodeLoaderLibrary.h"
#include "engine/scene/CCNode.h"

using namespace engine;

namespace {

// Size shared by both benchmarks: the generated file stops at this total, and the bare side makes
// the same number of nodes, so the ratio compares equal counts.
constexpr int kBuilderBenchNodes = 1000;

// 1 root, 20 groups of 49 or 50 children: plain nodes, sprites, layers and labels.
const std::string& builderBenchFile() {
    // Built on the first call and kept, so later calls only return the reference and both
    // benchmarks read the same text.
    static const std::string text = [] {
        static const char* const kinds[] = {"CCNode", "CCNode", "CCNode", "CCNode"};
        std::string s = R"({"root":{"class":"CCNode","size":[960,640],"children":[)";
        int made = 1;
        for (int g = 0; g < 20; ++g) {
            if (g) s += ",";
            s += R"({"class":"CCNode","position":[)" + std::to_string(g * 10) + R"(,0],"children":[)";
            ++made;
            // made already counts the root and every group so far, this one included, so the last
            // group takes what is left: 1 + 19 * 50 + 1 = 952, hence 48 children and exactly 1,000
            // nodes.
            int n = g < 19 ? 49 : kBuilderBenchNodes - made;
            for (int i = 0; i < n; ++i, ++made) {
                if (i) s += ",";
                s += std::string(R"({"class":")") + kinds[i % 4] + R"(","position":[)" + std::to_string(i) + "," +
                     std::to_string(g) + R"(],"tag":)" + std::to_string(made) + R"(,"anchor":[0.5,0.5]})";
            }
            s += "]}";
        }
        s += "]}}";
        return s;
    }();
    return text;
}

void BM_BuilderLoad(benchmark::State& state) {
    CCNodeLoaderLibrary* lib = CCNodeLoaderLibrary::newDefaultCCNodeLoaderLibrary();
    // This reference keeps the library through the drain in each iteration; the release after the
    // loop gives it back.
    lib->retain();
    PoolManager::drainBottom();
    for (auto _ : state) {
        CCBReader* reader = CCBReader::create(lib);
        CCNode* root = reader->readNodeGraphFromString(builderBenchFile(), "bench.json", nullptr);
        benchmark::DoNotOptimize(root);
        // Draining inside the timed loop keeps graphs from piling up and charges their teardown to
        // the measurement, as the bare benchmark does too.
        PoolManager::drainBottom();
    }
    lib->release();
    state.counters["nodes"] = kBuilderBenchNodes;
}
BENCHMARK(BM_BuilderLoad)->Unit(benchmark::kMillisecond);

void BM_ParseAndBareNodes(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(builderBenchFile().c_str(), builderBenchFile().size());
        benchmark::DoNotOptimize(doc.IsObject());
        CCNode* root = CCNode::create();
        // Starts at 1 because the root is the first node: 999 children, all directly under it.
        for (int i = 1; i < kBuilderBenchNodes; ++i) root->addChild(CCNode::create());
        benchmark::DoNotOptimize(root);
        PoolManager::drainBottom();
    }
}
// Same unit as BM_BuilderLoad: the reporter stores times in each run's own unit, so the ratio
// needs both to match.
BENCHMARK(BM_ParseAndBareNodes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_BuilderLoad", "BM_ParseAndBareNodes",
                     "builder file of 1,000 nodes / parse + 1,000 bare nodes", "at most 2");
    });
}
