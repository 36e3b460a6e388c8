#include "core/util/TinyDocument.h"

#include <tinyxml2.h>

#include "core/util/TinyElement.h"
#include "engine/base/CCLog.h"

TinyDocument* TinyDocument::create() {
    TinyDocument* document = new TinyDocument();
    document->autorelease();
    return document;
}

TinyDocument* TinyDocument::createWithTinyXml(const tinyxml2::XMLDocument* source) {
    const tinyxml2::XMLElement* root = source ? source->FirstChildElement() : nullptr;
    if (!root) return nullptr;
    TinyDocument* document = create();
    bool cut = false;
    // The root is level 0: its children are copied from level 1 on, the same
    // bound as a copy of each of them.
    for (const tinyxml2::XMLElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
        TinyElement* child = TinyElement::copyTree(c, 1, &cut);
        document->appendElement(child);
        child->release();
    }
    if (cut)
        engine::log("TinyElement: elements nested deeper than %d levels below <%s> are left out",
                    TinyElement::kMaxCopyDepth, root->Name());
    return document;
}
