#pragma once
// An XML element as scripts see it: name, attributes (empty values are
// left out), child elements, and links to its previous and next sibling
// (kept by the parent, see TinyNode).
#include "core/util/TinyNode.h"

namespace tinyxml2 {
class XMLElement;
}

class TinyElement : public TinyNode {
public:
    // Copies deeper than this many levels (counted from the copied element)
    // are cut: the deeper elements are left out and one line is logged.
    // TinyXML-2's parser already refuses documents nested deeper than
    // TINYXML2_MAX_ELEMENT_DEPTH (100 in the build in use; checked at
    // compile time to be below this bound), so only documents built in code
    // can reach it.
    static constexpr int kMaxCopyDepth = 256;

    // Autoreleased, with no attributes or children.
    static TinyElement* create(const std::string& name);
    // Autoreleased copy of the element with its whole subtree; null for null.
    static TinyElement* createWithTinyElement(const tinyxml2::XMLElement* element);

    TinyElement* prefElement() const { return m_prev; }
    TinyElement* nextElement() const { return m_next; }

    // Null when the attribute is missing.
    const char* stringAttribute(const char* name) const;
    // TinyXML-2's conversions; 0 / false when missing or not convertible.
    int intAttribute(const char* name) const;
    unsigned int unsignedAttribute(const char* name) const;
    float floatAttribute(const char* name) const;
    double doubleAttribute(const char* name) const;
    bool boolAttribute(const char* name) const;

private:
    friend class TinyNode;
    friend class TinyDocument;
    TinyElement() = default;
    static TinyElement* copyTree(const tinyxml2::XMLElement* element, int depth, bool* cut);

    TinyElement* m_prev = nullptr;  // not owned: the parent's array owns siblings
    TinyElement* m_next = nullptr;
};
