/*
 * Runs Lua chunks against the XML bindings and compares the results as text. Each test gets a
 * fresh host holding a main script and two small XML files. A chunk passed to run leaves its
 * globals in the host, so later eval calls in the same test can read them. The text that run
 * returns is empty on success and the Lua error otherwise. The tests go from reading a document,
 * through editing its element list and making attributes, to refused arguments and object lifetime
 * across a frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

namespace {

// The tests rely on this exact shape: four items, so valid indices are 0 to 3, and a first item
// that carries a boolean, an empty value and a nested element with a negative number. Changing the
// order or the count breaks the expected strings below.
const char* kShop =
    "<?xml version=\"1.0\"?>\n"
    "<shop>\n"
    "  <item id=\"1\" name=\"sword\" price=\"12.5\" rare=\"true\" empty=\"\">\n"
    "    <bonus kind=\"atk\" value=\"-4\"/>\n"
    "  </item>\n"
    "  <item id=\"2\" name=\"shield\" price=\"8\"/>\n"
    "  <item id=\"3\" name=\"potion\" price=\"0.25\"/>\n"
    "  <item id=\"4\" name=\"scroll\" price=\"1\"/>\n"
    "</shop>\n";

// Helpers the test chunks share: the names along the sibling links.
const char* kMain =
    "function names(node)\n"
    "  local out = {}\n"
    "  local e = node:firstElement()\n"
    "  while e do out[#out + 1] = e:stringAttribute('name') or e:nodeName(); e = e:nextElement() end\n"
    "  return table.concat(out, ',')\n"
    "end\n"
    "function backwards(node)\n"
    "  local out = {}\n"
    "  local e = node:lastElement()\n"
    "  while e do table.insert(out, 1, e:stringAttribute('name') or e:nodeName()); e = e:prefElement() end\n"
    "  return table.concat(out, ',')\n"
    "end\n";

class XmlScriptTest : public ::testing::Test {
protected:
    // The main script defines names and backwards as globals, which is why test chunks can call
    // them without loading anything themselves.
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", kMain}, {"data/shop.xml", kShop}, {"data/empty.xml", "<shop/>"}}));
    }
    void TearDown() override { host.reset(); }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(XmlScriptTest, ScriptsWalkADocumentFoundThroughTheSearchPaths) {
    // doc is assigned without local, so it stays visible to the eval calls that follow. It needs
    // no retain here because this test never steps a frame.
    ASSERT_EQ("", host->run("doc = TinyXMLHelper:readXmlDocument('data/shop.xml')"));
    EXPECT_EQ("TinyDocument", host->eval("tolua.type(doc)"));
    EXPECT_EQ("4", host->eval("doc:elementCount()"));
    EXPECT_EQ("sword,shield,potion,scroll", host->eval("names(doc)"));
    // backwards inserts each name at the front, so it yields the same string as names only if the
    // links agree in both directions.
    EXPECT_EQ("sword,shield,potion,scroll", host->eval("backwards(doc)"));
    EXPECT_EQ("TinyElement", host->eval("tolua.type(doc:firstElement())"));
    // rawequal bypasses metamethods, so this proves that an element handed out twice is the very
    // same script object, not merely an equal one.
    EXPECT_EQ("true", host->eval("rawequal(doc:firstElement(), doc:elementByIndex(0))"));
    EXPECT_EQ("true", host->eval("rawequal(doc:lastElement(), doc:elementByIndex(3))"));
    EXPECT_EQ("item", host->eval("doc:firstElement():nodeName()"));

    host->run("sword = doc:firstElement()");
    // Expected values are strings because eval returns text. The value -4 read as unsigned wraps
    // to 2^32 - 4 = 4294967292. An index that is past the end, negative, fractional or NaN gives
    // nil and not an error, and so does an attribute that is missing or empty when read as a
    // string.
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"sword:attributeCount()", "4"},  // the empty one is left out
        {"sword:stringAttribute('name')", "sword"},
        {"sword:stringAttribute('missing')", "nil"},
        {"sword:stringAttribute('empty')", "nil"},
        {"sword:intAttribute('id')", "1"},
        {"sword:intAttribute('missing')", "0"},
        {"sword:unsignedAttribute('id')", "1"},
        {"sword:floatAttribute('price')", "12.5"},
        {"sword:doubleAttribute('price')", "12.5"},
        {"sword:boolAttribute('rare')", "true"},
        {"sword:boolAttribute('missing')", "false"},
        {"sword:elementCount()", "1"},
        {"sword:firstElement():intAttribute('value')", "-4"},
        {"sword:firstElement():unsignedAttribute('value')", "4294967292"},
        {"sword:firstElement():nextElement()", "nil"},
        {"sword:prefElement()", "nil"},
        {"doc:lastElement():nextElement()", "nil"},
        {"doc:elementByIndex(4)", "nil"},
        {"doc:elementByIndex(-1)", "nil"},
        {"doc:elementByIndex(0.5)", "nil"},
        {"doc:elementByIndex(0/0)", "nil"},
        {"doc:elementByIndex(3):stringAttribute('name')", "scroll"},
        {"sword:elementByIndex(0):nodeName()", "bonus"},
        {"sword:elementByIndex(1)", "nil"},
        {"TinyXMLHelper:readXmlDocument('data/missing.xml')", "nil"},
        {"TinyXMLHelper:readXmlDocument('data/empty.xml'):elementCount()", "0"},
        {"TinyXMLHelper:readXmlDocument('data/empty.xml'):firstElement()", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, host->eval(c.expression)) << c.expression;
}

TEST_F(XmlScriptTest, ScriptsDeleteAndAddNodesAndKeepWalking) {
    ASSERT_EQ("", host->run("doc = TinyXMLHelper:readXmlDocument('data/shop.xml')\n"
                            "shield = doc:elementByIndex(1)\n"
                            "doc:delNode(shield)\n"));
    // Nothing held the removed element: it is gone, and the script object
    // says so instead of reaching freed memory.
    EXPECT_EQ("true", host->eval("tolua.isnull(shield)"));
    // Walking both ways after the removal checks that the neighbours of the deleted middle element
    // were joined in each direction.
    EXPECT_EQ("sword,potion,scroll", host->eval("names(doc)"));
    EXPECT_EQ("sword,potion,scroll", host->eval("backwards(doc)"));
    // Index 1 is now potion, since indices close up after a removal, and its previous sibling is
    // sword.
    EXPECT_EQ("sword", host->eval("doc:elementByIndex(1):prefElement():stringAttribute('name')"));

    // The last element is looked up after the first deletion has finished. Sword goes first, then
    // scroll, which leaves potion as both first and last.
    ASSERT_EQ("", host->run("doc:delNode(doc:firstElement()); doc:delNode(doc:lastElement())"));
    EXPECT_EQ("potion", host->eval("names(doc)"));
    EXPECT_EQ("nil", host->eval("doc:firstElement():prefElement()"));
    EXPECT_EQ("nil", host->eval("doc:lastElement():nextElement()"));

    // A kept element moves under another parent once removed.
    ASSERT_EQ("", host->run("p = doc:firstElement(); p:retain(); doc:delNode(p)"));
    // Deleting the only child has to clear both ends of the list, or the next walk would start
    // from a detached element.
    EXPECT_EQ("0", host->eval("doc:elementCount()"));
    EXPECT_EQ("nil", host->eval("doc:firstElement()"));
    EXPECT_EQ("nil", host->eval("doc:lastElement()"));
    // The order matters: the new parent must hold the element before the script gives up its own
    // reference, otherwise the release could drop the last one.
    ASSERT_EQ("", host->run("other = TinyXMLHelper:readXmlDocument('data/shop.xml'); other:addNode(p); p:release()"));
    EXPECT_EQ("sword,shield,potion,scroll,potion", host->eval("names(other)"));
    EXPECT_EQ("sword,shield,potion,scroll,potion", host->eval("backwards(other)"));

    // nil does nothing; attributes are stored by name, the last one kept.
    ASSERT_EQ("", host->run("other:addNode(nil); other:delNode(nil); p:addAttribute(nil)\n"
                            "p:addAttribute(TinyAttribute:create('name', 'elixir'))\n"
                            "p:addAttribute(TinyAttribute:create('name', 'tonic'))\n"));
    EXPECT_EQ("tonic", host->eval("other:lastElement():stringAttribute('name')"));
    // Potion started with id, name and price. Both added attributes are called name, so they
    // replace the value and the count stays at 3.
    EXPECT_EQ("3", host->eval("p:attributeCount()"));
}

TEST_F(XmlScriptTest, AttributesMadeByScripts) {
    // Text is converted only when a typed getter is called. Hexadecimal is accepted, so 0x20 gives
    // 32, while -1 read as unsigned wraps to 2^32 - 1. Text that is no number gives 0, and an
    // empty name or value yields no attribute at all.
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"TinyAttribute:create('', 'v')", "nil"},
        {"TinyAttribute:create('n', '')", "nil"},
        {"tolua.type(TinyAttribute:create('n', 'v'))", "TinyAttribute"},
        {"TinyAttribute:create('n', 'v'):attributeName()", "n"},
        {"TinyAttribute:create('n', 'v'):stringAttribute()", "v"},
        {"TinyAttribute:create('n', '0x20'):intAttribute()", "32"},
        {"TinyAttribute:create('n', '-1'):unsignedAttribute()", "4294967295"},
        {"TinyAttribute:create('n', '2.5'):floatAttribute()", "2.5"},
        {"TinyAttribute:create('n', '2.5'):doubleAttribute()", "2.5"},
        {"TinyAttribute:create('n', 'TRUE'):boolAttribute()", "true"},
        {"TinyAttribute:create('n', 'nope'):boolAttribute()", "false"},
        {"TinyAttribute:create('n', 'nope'):intAttribute()", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, host->eval(c.expression)) << c.expression;
}

TEST_F(XmlScriptTest, WrongArgumentsAreScriptErrors) {
    host->run("doc = TinyXMLHelper:readXmlDocument('data/shop.xml')");
    // The error comes back as text and the host stays usable, so several bad calls can follow one
    // another in one test.
    std::string err = host->run("doc:addNode(TinyAttribute:create('n', 'v'))");
    EXPECT_NE(std::string::npos, err.find("error in function 'addNode'")) << err;
    err = host->run("doc:elementByIndex('first')");
    EXPECT_NE(std::string::npos, err.find("error in function 'elementByIndex'")) << err;
    // A nil name is refused by the glue, before native code sees it.
    err = host->run("TinyAttribute:create(nil, 'v')");
    // The name is argument #2 because the colon call passes the class table itself as argument #1.
    EXPECT_NE(std::string::npos, err.find("error in function 'create'.\n     argument #2 is 'nil'; 'string' expected.")) << err;
    err = host->run("TinyElement:createWithTinyElement(doc)");
    EXPECT_NE(std::string::npos, err.find("error in function 'createWithTinyElement'")) << err;
    // The refused addNode must leave the document unchanged.
    EXPECT_EQ("4", host->eval("doc:elementCount()"));
}

TEST_F(XmlScriptTest, DocumentsFollowTheFrameLikeOtherEngineObjects) {
    ASSERT_EQ("", host->run("kept = TinyXMLHelper:readXmlDocument('data/shop.xml'); kept:retain()\n"
                            "dropped = TinyXMLHelper:readXmlDocument('data/shop.xml')\n"
                            "keptChild = kept:firstElement(); droppedChild = dropped:firstElement()"));
    host->step();  // the frame's pool lets go of what nothing retained
    EXPECT_EQ("true", host->eval("tolua.isnull(dropped)"));
    // The child was never retained, so it lived only through its document and its script object
    // turns null together with it.
    EXPECT_EQ("true", host->eval("tolua.isnull(droppedChild)"));
    EXPECT_EQ("false", host->eval("tolua.isnull(kept)"));
    EXPECT_EQ("sword,shield,potion,scroll", host->eval("names(kept)"));
    // keptChild was not retained either, but its document still holds it, so the same script
    // object remains valid after the frame.
    EXPECT_EQ("true", host->eval("rawequal(keptChild, kept:firstElement())"));
    // The pool's reference went with the step above, so this release drops the last one and the
    // whole tree goes at once, without another frame.
    ASSERT_EQ("", host->run("kept:release()"));
    EXPECT_EQ("true", host->eval("tolua.isnull(keptChild)"));
}
