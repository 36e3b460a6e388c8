#pragma once
// Shared by the layout reader's suites: a GL view for the reader, captured
// log lines (muted), layouts written to a temporary folder and read back,
// and every cache the reader fills purged afterwards.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "tests/support/TestSupport.h"

namespace vorn_test {

class GUIReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::CCGLView* view = engine::CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        engine::CCDirector::sharedDirector()->setOpenGLView(view);
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
    }
    void TearDown() override {
        engine::LogCapture::setEcho(true);
        engine::LogCapture::stop();
        engine::GUIReader::purgeGUIReader();
        engine::DictionaryHelper::purgeDictionaryHelper();
        engine::PoolManager::drainBottom();
        engine::CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        engine::CCDirector::sharedDirector()->purgeDirector();
        engine::CCGLView::purgeSharedView();
        engine::PoolManager::drainBottom();
    }
    engine::Widget* read(const std::string& name, const std::string& json) {
        std::string path = dir.write(name, json);
        return engine::GUIReader::shareReader()->widgetFromJsonFile(path.c_str());
    }
    static int linesWith(const std::string& text) {
        int n = 0;
        for (const engine::LogLine& l : engine::LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    TempDir dir;
};

}  // namespace vorn_test
