// Fuzz target: the XML readers of outside files on arbitrary bytes: the
// scripts' object model (TinyXMLHelper::readXmlDocument and every getter of
// the tree it builds) and the update subsystem's reader (UpdateXml::load and
// its attribute reading, as the version files and lists use it).
// Invariants: the object model is a consistent tree (sibling links mirror
// the children, element counts match, index lookups agree with the links,
// typed getters of a missing attribute give 0), and UpdateXml gives a
// document only when it has a first element.
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "core/update/UpdateXml.h"
#include "core/util/TinyAttribute.h"
#include "core/util/TinyDocument.h"
#include "core/util/TinyElement.h"
#include "core/util/TinyXMLHelper.h"
#include "engine/base/CCAutoreleasePool.h"
#include "tests/fuzz/FuzzSupport.h"

using vorn_fuzz::check;

namespace {

const char* const kNames[] = {"url", "version", "path", "md5", "file", "next", "size", "isForce", "bak_url", "x"};

void walk(const TinyNode* node, int depth, unsigned* visited) {
    check(depth <= TinyElement::kMaxCopyDepth + 1, "tree deeper than the copy limit");
    check(++*visited < 1000000, "tree walk does not end");
    const unsigned count = node->elementCount();
    const TinyElement* prev = nullptr;
    unsigned n = 0;
    for (const TinyElement* e = node->firstElement(); e; e = e->nextElement()) {
        check(n < count, "more siblings linked than children counted");
        check(node->elementByIndex(int(n)) == e, "index lookup disagrees with the sibling links");
        check(e->prefElement() == prev, "previous link does not mirror the next link");
        check(e->parent() == node, "child with another parent");
        for (const char* a : kNames) {
            const char* s = e->stringAttribute(a);
            if (!s) {
                check(e->intAttribute(a) == 0 && e->unsignedAttribute(a) == 0 && !e->boolAttribute(a) &&
                          e->doubleAttribute(a) == 0.0 && e->floatAttribute(a) == 0.0f,
                      "a missing attribute reads as non-zero");
            } else {
                check(*s != '\0', "an empty attribute is kept");
                (void)e->doubleAttribute(a);
                (void)e->floatAttribute(a);
                (void)e->intAttribute(a);
                (void)e->unsignedAttribute(a);
            }
        }
        (void)e->attributeCount();
        (void)e->nodeName();
        walk(e, depth + 1, visited);
        prev = e;
        ++n;
    }
    check(n == count, "fewer siblings linked than children counted");
    check(node->lastElement() == prev, "last element is not the last sibling");
    check(node->elementByIndex(int(count)) == nullptr && node->elementByIndex(-1) == nullptr,
          "index lookup outside the children");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string path = vorn_fuzz::scratchDir() + "/doc.xml";
    check(vorn_fuzz::writeFile(path, data, size), "cannot write the document");
    {
        engine::ScopedAutoreleasePool pool;
        if (TinyDocument* doc = TinyXMLHelper::readXmlDocument(path.c_str())) {
            unsigned visited = 0;
            walk(doc, 0, &visited);
        }
    }
    std::unique_ptr<tinyxml2::XMLDocument> doc(UpdateXml::load(path));
    if (doc) {
        const tinyxml2::XMLElement* root = doc->FirstChildElement();
        check(root != nullptr, "a loaded update document without a first element");
        int n = 0;
        for (const tinyxml2::XMLElement* e = root; e && n < 100000; e = e->NextSiblingElement(), ++n)
            for (const char* a : kNames) (void)UpdateXml::attribute(e, a);
        for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e && n < 200000; e = e->NextSiblingElement(), ++n)
            for (const char* a : kNames) (void)UpdateXml::attribute(e, a);
    }
    check(UpdateXml::attribute(nullptr, "url").empty(), "attribute of no element");
    return 0;
}
