#pragma once
// Script functions to run when the engine shuts down.
#include <vector>

#include "core/base/Singleton.h"

class ExitHelper : public Base::Singleton<ExitHelper> {
public:
    // Ignores 0; a handler added again moves to the end (it runs once, at its
    // latest position). The helper owns the handlers it holds.
    void addExitExcute(int handler);

    // Runs the handlers in list order (no arguments), then releases them.
    void onEngineExit() override;
    void unInit() override;

    const std::vector<int>& handlers() const { return m_handlers; }

private:
    friend class Base::Singleton<ExitHelper>;
    ExitHelper() = default;
    std::vector<int> m_handlers;
};
