#pragma once
// Native side of the binding-glue test package (GlueProbe.pkg): records what
// the generated glue passed in, so tests can check conversions and handler
// references.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

// A value type with a live count: copies made for scripts must be freed.
struct ProbeValue {
    ProbeValue() { ++live; }
    ProbeValue(const ProbeValue& other) : n(other.n) { ++live; }
    ProbeValue& operator=(const ProbeValue&) = default;
    ~ProbeValue() { --live; }
    int n = 0;
    static int live;
};

enum ProbeMode { kProbeOff = 0, kProbeOn = 1, kProbeAuto = 2 };

class GlueProbe : public engine::CCObject {
public:
    static GlueProbe* create() {
        GlueProbe* p = new GlueProbe();
        p->autorelease();
        return p;
    }

    void takeInt(int v) { i = v; }
    void takeUnsigned(unsigned int v) { u = v; }
    void takeShort(short v) { s = v; }
    void takeUShort(unsigned short v) { us = v; }
    void takeUChar(unsigned char v) { uc = v; }
    void takeInt64(int64_t v) { i64 = v; }
    void takeUInt32(uint32_t v) { u32 = v; }
    void takeDefault(int a, int b = -7) { i = a; defaulted = b; }
    void takeMode(ProbeMode m) { mode = m; }

    // Stores a handler it was given (the probe owns it from then on). Two
    // overloads, for the "only the chosen overload converts" check.
    void setHandler(int h) { handler = h; }
    void setHandler(int h, int extra) { handler = h; second = extra; }

    // Overloads: the argument types decide.
    int pick(int) { return 1; }
    int pick(int, int) { return 2; }
    int pick(GlueProbe*) { return 3; }

    ProbeValue makeValue(int n) const {
        ProbeValue v;
        v.n = n;
        return v;
    }
    int readValue(const ProbeValue& v) const { return v.n; }
    engine::CCPoint makePoint(float x, float y) const { return engine::CCPoint(x, y); }

    GlueProbe* self() { return this; }

    // Overloads whose self checks name different types (the const one is
    // registered last).
    int peek(int a) { return a; }
    int peek() const { return 10; }

    // Strings: a required and an optional one.
    int takeText(const char* text) { this->text = text; return static_cast<int>(this->text.size()); }
    void takeOptionalText(const char* text = "dflt") { this->text = text ? text : "(null)"; }
    // Native code that throws: the glue turns it into a Lua error.
    int fail(int kind) {
        if (kind == 1) throw std::runtime_error("probe failed");
        if (kind == 2) throw 42;
        return 0;
    }
    static int failStatic() { throw std::logic_error("static failed"); }

    std::string text;
    int i = 0;
    unsigned int u = 0;
    short s = 0;
    unsigned short us = 0;
    unsigned char uc = 0;
    int64_t i64 = 0;
    uint32_t u32 = 0;
    int defaulted = 0;
    ProbeMode mode = kProbeOff;
    int handler = 0;
    int second = 0;
    unsigned char field = 0;  // set through the generated variable setter
};

// A derived class: base methods take it through tolua++'s inheritance check.
class GlueProbeChild : public GlueProbe {
public:
    static GlueProbeChild* create() {
        GlueProbeChild* c = new GlueProbeChild();
        c->autorelease();
        return c;
    }
    int childOnly() { return 7; }
};
