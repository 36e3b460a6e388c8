#pragma once
// A parsed XML document as scripts see it: its children are the child
// elements of the document's root element; the root element itself (its
// name and attributes) is not kept. Text, comments and declarations are not
// carried over.
#include "core/util/TinyNode.h"

namespace tinyxml2 {
class XMLDocument;
}

class TinyDocument : public TinyNode {
public:
    // Autoreleased, empty.
    static TinyDocument* create();
    // Autoreleased copy; null for null or a document without a root element.
    static TinyDocument* createWithTinyXml(const tinyxml2::XMLDocument* document);

private:
    TinyDocument() = default;
};
