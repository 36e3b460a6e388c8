#pragma once
// An object that reports its destruction, and can look at a container from
// its destructor (to check what a container shows while releasing).
#include <functional>

#include "engine/base/CCObject.h"

struct Probe : engine::CCObject {
    explicit Probe(int* deaths = nullptr) : deaths(deaths) {}
    ~Probe() override {
        if (deaths) ++*deaths;
        if (onDestroy) onDestroy(this);
    }
    int* deaths;
    std::function<void(Probe*)> onDestroy;
};
