/*
 * Checks the element tree that is copied out of TinyXML-2: loading from files, typed attribute
 * reading, indexing, and adding or deleting nodes. Most tests write a short text to a temporary
 * file, read it back as a document and compare the result through walk(), which follows the
 * sibling links both ways and matches them against the child array. Objects belong to an
 * autorelease pool that the fixture opens before each test and drains after it. The fixture then
 * compares live object counts, so a leak in a test body makes that test fail. Expected refusals
 * are recognised by their log text.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/util/TinyAttribute.h"
#include "core/util/TinyDocument.h"
#include "core/util/TinyElement.h"
#include "core/util/TinyXMLHelper.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using engine::LogCapture;
using vorn_test::TempDir;

namespace {

class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the pool is opened, so that everything the test creates lies between this
        // figure and the one taken in TearDown().
        liveBefore = engine::CCObject::liveCount();
        pool.reset(new engine::ScopedAutoreleasePool());
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::setEcho(true);
        LogCapture::stop();
        // The pool has to go before the count is compared, because it still holds the objects the
        // test created and did not retain.
        pool.reset();
        // Every wrapper made by the test is gone once its pool drained.
        EXPECT_EQ(liveBefore, engine::CCObject::liveCount());
    }
    // Each call writes a file with a number of its own, so documents read in one test do not
    // overwrite each other. The result belongs to the current pool and must be retained to outlive
    // it.
    TinyDocument* read(const std::string& xml) {
        return TinyXMLHelper::readXmlDocument(dir.write("doc" + std::to_string(++files) + ".xml", xml).c_str());
    }
    // Names along the sibling links, forwards and backwards, checked
    // against the children array at the same time.
    static std::string walk(TinyNode* parent) {
        // Each name is followed by a blank, so children a and b give "a b " and a node without
        // children gives an empty string. The expected strings in the tests rely on that form.
        std::string forward;
        unsigned i = 0;
        TinyElement* last = nullptr;
        for (TinyElement* e = parent->firstElement(); e; e = e->nextElement(), ++i) {
            EXPECT_EQ(parent->elementByIndex(static_cast<int>(i)), e);
            EXPECT_EQ(parent, e->parent());
            // On the first child last is still null, so this also checks that nothing precedes it.
            EXPECT_EQ(last, e->prefElement());
            forward += e->name() + " ";
            last = e;
        }
        EXPECT_EQ(parent->elementCount(), i);
        EXPECT_EQ(parent->lastElement(), last);
        std::string backward;
        // Goes from the last child to the first and puts each name in front, so the result equals
        // the forward string only if the two directions mirror each other.
        for (TinyElement* e = parent->lastElement(); e; e = e->prefElement()) backward = e->name() + " " + backward;
        EXPECT_EQ(forward, backward);
        return forward;
    }

    TempDir dir;
    int files = 0;
    long liveBefore = 0;
    std::unique_ptr<engine::ScopedAutoreleasePool> pool;
};

// Holds one example of each thing the copy drops or must keep: attributes on the root, text and
// comments between elements, a hexadecimal number, blanks inside a value, an attribute written
// empty and an element with nothing in it.
const char* kItems =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- a shop list -->\n"
    "<items version=\"3\" root=\"not kept\">\n"
    "  <item id=\"1\" name=\"sword\" price=\"12.5\" rare=\"true\">some text, not kept\n"
    "    <bonus kind=\"atk\" value=\"-4\"/>\n"
    "    <!-- a comment -->\n"
    "    <bonus kind=\"def\" value=\"0x10\"/>\n"
    "  </item>\n"
    "  <item id=\"2\" name=\"  padded  name \" note=\"\"/>\n"
    "  <group/>\n"
    "</items>\n";

}  // namespace

TEST_F(XmlDocumentTest, CopiesTheRootsChildrenWithTheirAttributesAndSubtrees) {
    TinyDocument* doc = read(kItems);
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("", doc->nodeName());  // the root element itself is not kept
    // The root carries version and root in the text, but its attributes are dropped along with its
    // name.
    EXPECT_EQ(0u, doc->attributeCount());
    EXPECT_EQ("item item group ", walk(doc));

    TinyElement* sword = doc->firstElement();
    EXPECT_EQ(4u, sword->attributeCount());
    EXPECT_STREQ("sword", sword->stringAttribute("name"));
    EXPECT_EQ(1, sword->intAttribute("id"));
    EXPECT_FLOAT_EQ(12.5f, sword->floatAttribute("price"));
    EXPECT_DOUBLE_EQ(12.5, sword->doubleAttribute("price"));
    EXPECT_TRUE(sword->boolAttribute("rare"));
    EXPECT_EQ("bonus bonus ", walk(sword));  // the text and the comment are not carried over
    EXPECT_EQ(-4, sword->firstElement()->intAttribute("value"));
    // The second bonus is written as 0x10, which the reader takes as hexadecimal, giving 16.
    EXPECT_EQ(16u, sword->lastElement()->unsignedAttribute("value"));
    EXPECT_EQ(0u, sword->firstElement()->elementCount());

    TinyElement* padded = sword->nextElement();
    EXPECT_STREQ("  padded  name ", padded->stringAttribute("name"));  // values keep their blanks
    EXPECT_EQ(nullptr, padded->stringAttribute("note"));  // written empty: as if missing
    // The element has three attributes in the text. The empty note is not stored at all, which
    // leaves id and name.
    EXPECT_EQ(2u, padded->attributeCount());
    EXPECT_EQ(nullptr, padded->firstElement());
    EXPECT_EQ(nullptr, padded->lastElement());
    EXPECT_EQ(nullptr, doc->lastElement()->nextElement());
}

TEST_F(XmlDocumentTest, FilesThatGiveNoDocument) {
    struct Case {
        const char* what;
        std::string xml;
        // The text the log must contain, or null where the case makes no claim about the log.
        const char* logged;
    } cases[] = {
        {"empty file", "", nullptr},
        {"declaration and comment only", "<?xml version=\"1.0\"?><!-- nothing -->", "has no root element"},
        {"blank text", "  \n ", "cannot parse"},
        {"unclosed element", "<items><item></items>", "cannot parse"},
        // TinyXML-2 refuses a repeated attribute name in a file.
        {"repeated attribute", "<items><item a=\"1\" a=\"2\"/></items>", "XML_ERROR_PARSING_ATTRIBUTE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because several expect the same words and an earlier message
        // would satisfy a later check.
        LogCapture::clear();
        EXPECT_EQ(nullptr, read(c.xml));
        if (c.logged) {
            EXPECT_TRUE(LogCapture::contains(c.logged));
        }
    }
    EXPECT_EQ(nullptr, TinyXMLHelper::readXmlDocument((dir.path() + "/missing.xml").c_str()));
    EXPECT_EQ(nullptr, TinyXMLHelper::readXmlDocument(nullptr));
    EXPECT_EQ(nullptr, TinyXMLHelper::readXmlDocument(""));
    EXPECT_EQ(nullptr, TinyDocument::createWithTinyXml(nullptr));
    EXPECT_EQ(nullptr, TinyElement::createWithTinyElement(nullptr));
}

TEST_F(XmlDocumentTest, ARootWithoutChildrenGivesAnEmptyDocument) {
    // The second text has an attribute, text and a comment but no child element, so it must give
    // the same empty document as the first.
    for (const char* xml : {"<items/>", "<items a=\"1\">text only<!-- c --></items>"}) {
        TinyDocument* doc = read(xml);
        ASSERT_NE(nullptr, doc) << xml;
        EXPECT_EQ(0u, doc->elementCount());
        EXPECT_EQ(nullptr, doc->firstElement());
        EXPECT_EQ(nullptr, doc->lastElement());
        EXPECT_EQ(nullptr, doc->elementByIndex(0));
    }
}

TEST_F(XmlDocumentTest, IndexesOutsideTheChildrenGiveNull) {
    TinyDocument* doc = read("<r><a/><b/><c/></r>");
    ASSERT_NE(nullptr, doc);
    struct Case {
        // A double, since the index is passed as a script number that may be fractional, huge or
        // not a number at all.
        double index;
        const char* name;  // null: no element
    } cases[] = {
        {0, "a"}, {2, "c"}, {2.0, "c"}, {3, nullptr}, {-1, nullptr}, {-0.5, nullptr}, {0.5, nullptr},
        {1.999, nullptr}, {4294967296.0, nullptr}, {4294967297.0, nullptr}, {1e300, nullptr},
        {std::numeric_limits<double>::infinity(), nullptr}, {-std::numeric_limits<double>::infinity(), nullptr},
        {std::nan(""), nullptr},
    };
    for (const Case& c : cases) {
        // Only whole numbers from 0 to 2 may find a child. Plain conversion would go wrong in
        // several cases: 1.999 and -0.5 would be truncated to 1 and 0, and 4294967296, which is 2
        // to the 32nd, would wrap to 0 in 32 bits and return a.
        TinyElement* e = doc->elementByScriptIndex(c.index);
        if (c.name) {
            ASSERT_NE(nullptr, e) << c.index;
            EXPECT_EQ(c.name, e->name()) << c.index;
        } else {
            EXPECT_EQ(nullptr, e) << c.index;
        }
    }
    EXPECT_EQ(nullptr, doc->elementByIndex(-1));
    EXPECT_EQ(nullptr, doc->elementByIndex(3));
}

// Integers are read up to the first character that does not fit, so "3.5" gives 3 and "1e3" gives
// 1, while the double reader gives 1000. A negative value read as unsigned wraps: -7 becomes
// 4294967296 - 7 = 4294967289. For bool, a number is true when its integer part is not zero, and
// of the words listed only "true" and "TRUE" count as true.
TEST_F(XmlDocumentTest, TypedReadersUseTheParsersConversions) {
    struct Case {
        const char* value;
        int i;
        unsigned u;
        double d;
        bool b;
    } cases[] = {
        {"42", 42, 42u, 42, true},         {"-7", -7, 4294967289u, -7, true},  {"0x1F", 31, 31u, 31, true},
        {" 12", 12, 12u, 12, true},        {"3.5", 3, 3u, 3.5, true},           {"abc", 0, 0u, 0, false},
        {"-1", -1, 4294967295u, -1, true}, {"1e3", 1, 1u, 1000, true},          {"true", 0, 0u, 0, true},
        {"TRUE", 0, 0u, 0, true},          {"false", 0, 0u, 0, false},          {"yes", 0, 0u, 0, false},
        {"0", 0, 0u, 0, false},            {"2", 2, 2u, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TinyAttribute* a = TinyAttribute::create("v", c.value);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.i, a->intAttribute());
        EXPECT_EQ(c.u, a->unsignedAttribute());
        EXPECT_DOUBLE_EQ(c.d, a->doubleAttribute());
        EXPECT_FLOAT_EQ(static_cast<float>(c.d), a->floatAttribute());
        EXPECT_EQ(c.b, a->boolAttribute());
        // The element readers give the same through the name.
        TinyElement* e = TinyElement::create("e");
        e->addAttribute(a);
        EXPECT_EQ(c.i, e->intAttribute("v"));
        EXPECT_EQ(c.u, e->unsignedAttribute("v"));
        EXPECT_DOUBLE_EQ(c.d, e->doubleAttribute("v"));
        EXPECT_EQ(c.b, e->boolAttribute("v"));
        // The string reader returns the text untouched, including the leading blank in " 12".
        EXPECT_STREQ(c.value, e->stringAttribute("v"));
    }
    // Missing attributes read as nothing.
    TinyElement* e = TinyElement::create("e");
    EXPECT_EQ(nullptr, e->stringAttribute("none"));
    EXPECT_EQ(nullptr, e->stringAttribute(nullptr));
    // The numeric and bool readers give the same result for a missing attribute as for one holding
    // "0". Only the null from stringAttribute() tells the two apart.
    EXPECT_EQ(0, e->intAttribute("none"));
    EXPECT_EQ(0u, e->unsignedAttribute("none"));
    EXPECT_EQ(0.0f, e->floatAttribute("none"));
    EXPECT_EQ(0.0, e->doubleAttribute("none"));
    EXPECT_FALSE(e->boolAttribute("none"));
}

TEST_F(XmlDocumentTest, AttributesNeedANameAndAValueAndARepeatedNameKeepsTheLast) {
    EXPECT_EQ(nullptr, TinyAttribute::create(nullptr, "v"));
    EXPECT_EQ(nullptr, TinyAttribute::create("n", nullptr));
    EXPECT_EQ(nullptr, TinyAttribute::create("", "v"));
    // An empty value is refused just like a missing one, which is why an attribute written empty
    // in a file does not appear on its element.
    EXPECT_EQ(nullptr, TinyAttribute::create("n", ""));
    TinyElement* e = TinyElement::create("e");
    e->addAttribute(TinyAttribute::create("level", "1"));
    e->addAttribute(TinyAttribute::create("name", "x"));
    // The second level replaces the value of the first instead of adding an entry, so the count
    // stays at 2. A file with such a repetition is refused by the parser before it gets this far.
    e->addAttribute(TinyAttribute::create("level", "2"));
    e->addAttribute(nullptr);
    EXPECT_EQ(2u, e->attributeCount());
    EXPECT_EQ(2, e->intAttribute("level"));
    EXPECT_STREQ("x", e->stringAttribute("name"));
}

TEST_F(XmlDocumentTest, DeletingKeepsTheSiblingLinksTrue) {
    // Each step deletes one element (not retained: it is freed at once, so
    // a link left pointing at it would be a use after free) and walks.
    struct Step {
        const char* remove;
        const char* left;
    } steps[] = {
        {"b", "a c d e "}, {"a", "c d e "}, {"e", "c d "}, {"c", "d "}, {"d", ""},
    };
    TinyDocument* doc = read("<r><a/><b/><c/><d/><e/></r>");
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ("a b c d e ", walk(doc));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.remove);
        TinyElement* victim = nullptr;
        // The loop only remembers the match and runs to its end. Deleting inside it would free the
        // element whose nextElement() is called next.
        for (TinyElement* e = doc->firstElement(); e; e = e->nextElement())
            if (e->name() == s.remove) victim = e;
        ASSERT_NE(nullptr, victim);
        long live = engine::CCObject::liveCount();
        doc->delNode(victim);
        // The tree held the only reference, so the count has to drop during the call and not later
        // when the pool drains.
        EXPECT_LT(engine::CCObject::liveCount(), live);  // freed now
        EXPECT_EQ(s.left, walk(doc));
    }
    EXPECT_EQ(nullptr, doc->firstElement());
    EXPECT_EQ(nullptr, doc->lastElement());
}

TEST_F(XmlDocumentTest, ARemovedNodeThatLivesOnHasNoLinks) {
    TinyDocument* doc = read("<r><a/><b/><c/></r>");
    ASSERT_NE(nullptr, doc);
    TinyElement* b = doc->elementByIndex(1);
    // Without this reference delNode() would free b, and the link checks below would read freed
    // memory.
    b->retain();
    doc->delNode(b);
    EXPECT_EQ(nullptr, b->prefElement());
    EXPECT_EQ(nullptr, b->nextElement());
    EXPECT_EQ(nullptr, b->parent());
    EXPECT_EQ("a c ", walk(doc));
    // Deleting it again, or from a node that is not its parent, does nothing.
    doc->delNode(b);
    // The first element is a and the last is c. They are siblings, so a must not remove c from the
    // document.
    doc->firstElement()->delNode(doc->lastElement());
    doc->delNode(nullptr);
    EXPECT_EQ("a c ", walk(doc));
    // It can join another parent, at the end of its children.
    doc->firstElement()->addNode(b);
    EXPECT_EQ("b ", walk(doc->firstElement()));
    // Gives up the test's own reference. From here b lives through its new parent and goes with
    // the document.
    b->release();
}

TEST_F(XmlDocumentTest, AddingLinksAfterTheLastChildAndKeepsATree) {
    TinyDocument* doc = TinyDocument::create();
    TinyElement* a = TinyElement::create("a");
    TinyElement* b = TinyElement::create("b");
    TinyElement* c = TinyElement::create("c");
    doc->addNode(a);
    doc->addNode(b);
    // Nests c below b, which gives the first refused case a node that already has a parent other
    // than the one it is offered to.
    b->addNode(c);
    EXPECT_EQ("a b ", walk(doc));
    EXPECT_EQ("c ", walk(b));
    struct Case {
        const char* what;
        TinyNode* parent;
        TinyNode* node;
        const char* logged;
    } refused[] = {
        {"a node with a parent", a, c, "already has a parent"},
        {"itself", a, a, "already has a parent"},
        {"a document", a, TinyDocument::create(), "only elements"},
    };
    // The order of the checks shows in the log: a added to itself is refused for having a parent,
    // before the check for cycles is reached.
    for (const Case& r : refused) {
        SCOPED_TRACE(r.what);
        LogCapture::clear();
        r.parent->addNode(r.node);
        EXPECT_TRUE(LogCapture::contains(r.logged));
    }
    doc->addNode(nullptr);
    // An ancestor below its descendant would make a cycle (and a leak).
    TinyElement* top = TinyElement::create("top");
    TinyElement* mid = TinyElement::create("mid");
    top->addNode(mid);
    LogCapture::clear();
    // top has no parent, so the first check lets it through and only the search through the
    // ancestors of mid can refuse it.
    mid->addNode(top);
    EXPECT_TRUE(LogCapture::contains("cannot be added below itself"));
    mid->addNode(mid);
    EXPECT_EQ(0u, mid->elementCount());
    // The refused calls must have changed nothing, so the tree still reads as it did before them.
    EXPECT_EQ("a b ", walk(doc));
    EXPECT_EQ("c ", walk(b));
    EXPECT_EQ(0u, a->elementCount());
}

TEST_F(XmlDocumentTest, ChildrenThatOutliveTheirParentLoseTheirLinks) {
    TinyElement* kept;
    {
        // The document read in this block belongs to the inner pool and is freed at the closing
        // brace, while the fixture's pool stays open.
        engine::ScopedAutoreleasePool inner;
        TinyDocument* doc = read("<r><a/><b/><c/></r>");
        ASSERT_NE(nullptr, doc);
        kept = doc->elementByIndex(1);
        // Taken before the inner pool drains, so b is the one child that survives its parent.
        kept->retain();
    }  // the document and its other children are gone
    // A parent pointer left in place would refer to the freed document, and the sibling pointers
    // to a and c, which are freed too.
    EXPECT_EQ(nullptr, kept->parent());
    EXPECT_EQ(nullptr, kept->prefElement());
    EXPECT_EQ(nullptr, kept->nextElement());
    kept->release();
}

namespace {
// The count includes the outermost element: nested(2) gives <e d="0"><e d="1"></e></e>, of which
// the inner element alone reaches the copied document.
std::string nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<e d=\"" + std::to_string(i) + "\">";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
}
// Counts the levels below the node, not the node itself, and follows first children only. That is
// enough here, as these documents have one child per level.
int depthOf(TinyNode* node) {
    int depth = 0;
    for (TinyElement* e = node->firstElement(); e; e = e->firstElement()) ++depth;
    return depth;
}
}  // namespace

TEST_F(XmlDocumentTest, TheParserBoundsTheNestingOfFiles) {
    // TinyXML-2 9 refuses a document of TINYXML2_MAX_ELEMENT_DEPTH - 1
    // levels or more, so a file can never nest deep enough to hurt the copy.
    TinyDocument* doc = read(nested(TINYXML2_MAX_ELEMENT_DEPTH - 2));
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(TINYXML2_MAX_ELEMENT_DEPTH - 3, depthOf(doc));  // the root is not kept
    LogCapture::clear();
    // One level more than the document accepted above, so the two reads together pin down the
    // exact limit.
    EXPECT_EQ(nullptr, read(nested(TINYXML2_MAX_ELEMENT_DEPTH - 1)));
    EXPECT_TRUE(LogCapture::contains("XML_ELEMENT_DEPTH_EXCEEDED"));
    // Far past the limit, to show that such a file is refused cleanly and does not exhaust the
    // stack.
    EXPECT_EQ(nullptr, read(nested(100000)));
}

TEST_F(XmlDocumentTest, DocumentsBuiltInCodeAreCutAtTheCopyBound) {
    // Built in code, a TinyXML-2 document is not bound by the parser.
    tinyxml2::XMLDocument source;
    tinyxml2::XMLNode* at = source.InsertEndChild(source.NewElement("root"));
    const int levels = TinyElement::kMaxCopyDepth + 50;
    // InsertEndChild() returns the node it inserted, so each turn goes one level further down. The
    // chain below the root ends up 50 levels longer than the copy allows.
    for (int i = 0; i < levels; ++i) at = at->InsertEndChild(source.NewElement("e"));
    LogCapture::clear();
    TinyDocument* doc = TinyDocument::createWithTinyXml(&source);
    ASSERT_NE(nullptr, doc);
    // The root is not kept and does not use up a level, so the full bound is available to the
    // elements below it.
    EXPECT_EQ(TinyElement::kMaxCopyDepth, depthOf(doc));
    EXPECT_TRUE(LogCapture::contains("nested deeper than 256 levels"));

    LogCapture::clear();
    TinyElement* e = TinyElement::createWithTinyElement(source.FirstChildElement()->FirstChildElement());
    ASSERT_NE(nullptr, e);
    // Copying starts at the element itself here, so it takes the first of the 256 levels named in
    // the log and leaves 255 below it.
    EXPECT_EQ(TinyElement::kMaxCopyDepth - 1, depthOf(e));  // e itself is the first level
    EXPECT_TRUE(LogCapture::contains("nested deeper than 256 levels"));

    // Within the bound nothing is cut or logged.
    tinyxml2::XMLDocument small;
    at = small.InsertEndChild(small.NewElement("root"));
    // Exactly as many levels below the root as the bound allows, which checks that the last
    // permitted level is still copied.
    for (int i = 0; i < TinyElement::kMaxCopyDepth; ++i) at = at->InsertEndChild(small.NewElement("e"));
    LogCapture::clear();
    doc = TinyDocument::createWithTinyXml(&small);
    EXPECT_EQ(TinyElement::kMaxCopyDepth, depthOf(doc));
    EXPECT_FALSE(LogCapture::contains("nested deeper"));
}
