/*
 * Copies TinyXML-2 element trees into reference-counted script objects and answers attribute
 * queries by name with a fallback value. The copy runs depth first: an element gets its name and
 * attributes, then each child subtree is finished before it is appended. The recursive step hands
 * its caller an owned reference, which the public entry point turns into an autoreleased one.
 */
#include "core/util/TinyElement.h"

#include <tinyxml2.h>

#include "core/util/TinyAttribute.h"
#include "engine/base/CCLog.h"

// The copy recurses once per level; it relies on the parser refusing deep
// documents and cuts documents built in code at kMaxCopyDepth.
static_assert(TINYXML2_MAX_ELEMENT_DEPTH <= TinyElement::kMaxCopyDepth,
              "the parser's depth limit must lie within the copy's bound");

TinyElement* TinyElement::create(const std::string& name) {
    TinyElement* element = new TinyElement();
    element->setName(name);
    element->autorelease();
    return element;
}

TinyElement* TinyElement::createWithTinyElement(const tinyxml2::XMLElement* element) {
    if (!element) return nullptr;
    bool cut = false;
    // The copied element is level 1, so an element at level 256 is still kept with its attributes
    // and only its children are dropped.
    TinyElement* copy = copyTree(element, 1, &cut);
    if (cut)
        engine::log("TinyElement: elements nested deeper than %d levels below <%s> are left out", kMaxCopyDepth,
                    element->Name());
    copy->autorelease();
    return copy;
}

// The source must not be null, and the caller has to release or autorelease the result. The cut
// flag is only ever set here, so the caller starts it at false and can share it between several
// copies.
TinyElement* TinyElement::copyTree(const tinyxml2::XMLElement* source, int depth, bool* cut) {
    TinyElement* element = new TinyElement();
    element->setName(source->Name() ? source->Name() : "");
    for (const tinyxml2::XMLAttribute* a = source->FirstAttribute(); a; a = a->Next()) {
        // create() refuses an empty value: such an attribute reads as missing.
        if (TinyAttribute* attribute = TinyAttribute::create(a->Name(), a->Value())) element->addAttribute(attribute);
    }
    for (const tinyxml2::XMLElement* c = source->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (depth >= kMaxCopyDepth) {
            *cut = true;
            break;
        }
        TinyElement* child = copyTree(c, depth + 1, cut);
        element->appendElement(child);
        child->release();  // the children array holds it now
    }
    return element;
}

const char* TinyElement::stringAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    // The pointer leads into the attribute's own string, so it must not be used after that
    // attribute is destroyed.
    return a ? a->stringAttribute() : nullptr;
}

int TinyElement::intAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    return a ? a->intAttribute() : 0;
}

unsigned int TinyElement::unsignedAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    return a ? a->unsignedAttribute() : 0u;
}

float TinyElement::floatAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    return a ? a->floatAttribute() : 0.0f;
}

double TinyElement::doubleAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    return a ? a->doubleAttribute() : 0.0;
}

bool TinyElement::boolAttribute(const char* name) const {
    TinyAttribute* a = attributeNamed(name);
    return a && a->boolAttribute();
}
