/*
 * Reads builder files with the proxy as their owner and routes the callbacks found in them to
 * script handlers. During a read the reader comes back to the proxy to store named nodes and to
 * resolve selectors, which end in one shared selector handler or in the animation-call listener.
 * Handlers attached to the key-pad, an animation manager or a control live in a separate list of
 * records, and dropRecord uses a record to undo exactly what was attached. Handler objects are
 * made on the Lua state last given to initProxy. The static functions that retype, move, fix and
 * copy nodes use none of this state.
 */
#include "core/ui/CCBProxyEx.h"

#include <cmath>

#include "core/script/LuaEventHandler.h"
#include "core/ui/CCMenuEx.h"
#include "core/ui/CCLanguageTTF.h"
#include "core/ui/CCProgress.h"
#include "core/ui/CCTableViewEx.h"
#include "core/ui/CCTabMenu.h"
#include "core/ui/CCTabMenuItem.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/base/ScriptEngine.h"
#include "engine/builder/CCBAnimationManager.h"
#include "engine/builder/CCBFile.h"
#include "engine/builder/CCBReader.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/builder/CCNodeLoaderLibrary.h"
#include "engine/control/CCControlButton.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCKeypadDispatcher.h"
#include "engine/editbox/CCEditBox.h"
#include "engine/extension/CCScrollView.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/menu/CCMenu.h"
#include "engine/menu/CCMenuItemLabel.h"
#include "engine/menu/CCMenuItemSprite.h"
#include "engine/menu/CCMenuItemToggle.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/script/ScriptObjectTable.h"

extern "C" {
#include <lua.h>
}

using namespace engine;

// Serves an animation manager as its delegate for one handler object (the
// proxy's record type names it, so it is not file-local).
namespace ccbproxy_detail {

// Adds the manager to the completion call, which itself brings only the sequence name. Both
// pointers are plain, so the relay must not stay a delegate longer than its record lives;
// dropRecord detaches it before giving up either object.
class ProxyAnimationRelay : public CCObject, public CCBAnimationManagerDelegate {
public:
    ProxyAnimationRelay(LuaEventHandler* handler, CCBAnimationManager* manager)
        : m_handler(handler), m_manager(manager) {}
    void completedAnimationSequenceNamed(const char* name) override {
        // The handler may close the screen: keep the handler and the manager for the call.
        CCObjectHold keepSelf(this);
        CCObjectHold keepHandler(m_handler);
        CCObjectHold keepManager(m_manager);
        m_handler->completedAnimationSequenceNamed(m_manager, name);
    }

private:
    LuaEventHandler* m_handler;    // the record retains it
    CCBAnimationManager* m_manager;  // the record retains it
};

}  // namespace ccbproxy_detail
using ccbproxy_detail::ProxyAnimationRelay;

namespace {

// The loaders of the system's custom kinds.
class CCMenuExLoader : public CCMenuLoader {
public:
    // Only the creation step is replaced, so a "CCMenu" in a file becomes a CCMenuEx while the
    // rest of its loading is inherited from CCMenuLoader.
    CCNode* createCCNode(CCNode*, CCBReader*) override { return CCMenuEx::create(); }
};

// One flag for the whole process, to match the loader library, which is shared by all proxies.
bool g_proxyLoadersRegistered = false;

// Runs at the start of every read but does its work only on the first one, so a later registration
// under the same names by other code is not overwritten by the next read.
void proxyRegisterLoaders() {
    if (g_proxyLoadersRegistered) return;
    g_proxyLoadersRegistered = true;
    CCNodeLoaderLibrary* lib = CCNodeLoaderLibrary::sharedCCNodeLoaderLibrary();
    CCMenuExLoader* menu = new CCMenuExLoader();
    lib->registerCCNodeLoader("CCMenu", menu);
    // Gives up the reference that came from new, once the library has been handed the loader.
    menu->release();
    lib->registerCCNodeLoader("CCProgress", CCProgressLoader::loader());
    lib->registerCCNodeLoader("CCTabMenu", CCTabMenuLoader::loader());
    lib->registerCCNodeLoader("CCTabMenuItem", CCTabMenuItemLoader::loader());
    lib->registerCCNodeLoader("CCLanguageTTF", CCLanguageTTFLoader::loader());
    lib->registerCCNodeLoader("CCTableViewEx", CCTableViewExLoader::loader());
    lib->registerCCNodeLoader("CCLanguageBMFont", CCLanguageBMFontLoader::loader());
}

}  // namespace

// Remembers what one handler object was attached to, so that the attachment can be undone later.
// Fields for unused kinds of attachment keep their defaults, and dropRecord skips them.
struct CCBProxyEx::HandlerRecord {
    LuaEventHandler* handler = nullptr;   // retained
    bool keypad = false;                  // registered with the key-pad dispatcher
    CCBAnimationManager* manager = nullptr;  // retained
    ProxyAnimationRelay* relay = nullptr;    // retained: the manager's delegate
    CCControl* control = nullptr;            // retained
    // The union of all event masks registered on the control for this handler; detaching passes
    // the whole union, so no earlier registration is left behind.
    unsigned int events = 0;
};

CCBProxyEx::CCBProxyEx() = default;

// Records go first, because detaching them needs their handlers, managers and controls still
// retained. The animation-call listener is not released, since the proxy holds it without owning
// it.
CCBProxyEx::~CCBProxyEx() {
    dropAllRecords();
    if (m_selectorHandler) m_selectorHandler->release();
    if (m_members) m_members->release();
}

// The proxy starts with an empty member dictionary and no Lua state; createForScript or a later
// initProxy supplies the state.
CCBProxyEx* CCBProxyEx::create() {
    CCBProxyEx* proxy = new CCBProxyEx();
    if (!proxy->init()) return autoreleasedIf(proxy, false);
    proxy->initProxy(nullptr);
    return autoreleasedIf(proxy, true);
}

// The second initProxy only replaces the null state, as create() has already made the dictionary.
CCBProxyEx* CCBProxyEx::createForScript(lua_State* L) {
    CCBProxyEx* proxy = create();
    if (proxy) proxy->initProxy(L);
    return proxy;
}

// Uses the push for its side effect and its verdict: a nil on top means the object is not of the
// wanted class. The pop then leaves the Lua stack as high as it was before.
CCObject* CCBProxyEx::nodeToTypeForScript(lua_State* L, CCObject* object, const char* typeName) {
    if (!L || !object) return nullptr;
    nodeToTypeForLua(L, object, typeName);  // a typed push upgrades the script object's type
    bool ok = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return ok ? object : nullptr;
}

// An unknown name needs no check here: getNode gives null, and nodeToTypeForScript turns that into
// null again.
CCObject* CCBProxyEx::getNodeWithType(lua_State* L, const char* name, const char* typeName) const {
    return nodeToTypeForScript(L, getNode(name), typeName);
}

// May be called again to change the state; members collected so far stay. Handler objects made
// earlier keep the state they were created with.
void CCBProxyEx::initProxy(lua_State* L) {
    m_state = L;
    if (!m_members) m_members = new CCDictionary();
}

// The proxy serves as script owner, selector resolver and owner of the graph in a single read.
// Members are not cleared first, so names from an earlier file remain reachable until
// releaseMembers, unless the new file assigns the same name. The hold keeps the proxy alive while
// the reader calls back into it.
CCNode* CCBProxyEx::readCCBFromFile(const char* file) {
    proxyRegisterLoaders();
    CCObjectHold keep(this);
    CCBReader* reader = CCBReader::create(CCNodeLoaderLibrary::sharedCCNodeLoaderLibrary(), this, this);
    return reader->readNodeGraphFromFile(file, this);
}

// ---- members

void CCBProxyEx::releaseMembers() {
    // Clears the contents but keeps the dictionary itself, so the proxy can read another file. The
    // selector handler is not among the records and stays set.
    if (m_members) m_members->removeAllObjects();
    dropAllRecords();
}

// Null for a null name, an unknown name or an entry that is not a node. The node is borrowed from
// the dictionary.
CCNode* CCBProxyEx::getNode(const char* name) const {
    if (!name || !m_members) return nullptr;
    return dynamic_cast<CCNode*>(m_members->objectForKey(std::string(name)));
}

// Walks the whole dictionary comparing pointers, so the cost grows with the number of members. A
// node stored under two names yields whichever entry comes first; one that is not stored yields an
// empty string.
std::string CCBProxyEx::getMemberName(CCNode* node) const {
    if (!node || !m_members) return std::string();
    for (const CCDictionary::Entry& e : *m_members)
        if (e.object == node) return e.strKey;
    return std::string();
}

// The first cast that succeeds decides, so narrow classes must stand before their bases. A
// gradient layer answers "CCLayerGradient" because that test comes before CCLayerColor and
// CCLayer; moving CCLayer up would hide both. Null comes back only for a null node, while an
// unlisted class gives "No Support".
const char* CCBProxyEx::getNodeTypeName(CCNode* node) {
    if (!node) return nullptr;
    if (dynamic_cast<CCLabelTTF*>(node)) return "CCLabelTTF";
    if (dynamic_cast<CCLabelBMFont*>(node)) return "CCLabelBMFont";
    if (dynamic_cast<CCSprite*>(node)) return "CCSprite";
    if (dynamic_cast<CCControlButton*>(node)) return "CCControlButton";
    if (dynamic_cast<CCLayerGradient*>(node)) return "CCLayerGradient";
    if (dynamic_cast<CCLayerColor*>(node)) return "CCLayerColor";
    if (dynamic_cast<CCScale9Sprite*>(node)) return "CCScale9Sprite";
    if (dynamic_cast<CCMenu*>(node)) return "CCMenu";
    if (dynamic_cast<CCMenuItemAtlasFont*>(node)) return "CCMenuItemAtlasFont";
    if (dynamic_cast<CCMenuItemFont*>(node)) return "CCMenuItemFont";
    if (dynamic_cast<CCMenuItemLabel*>(node)) return "CCMenuItemLabel";
    if (dynamic_cast<CCMenuItemImage*>(node)) return "CCMenuItemImage";
    if (dynamic_cast<CCMenuItemToggle*>(node)) return "CCMenuItemToggle";
    if (dynamic_cast<CCMenuItemSprite*>(node)) return "CCMenuItemSprite";
    if (dynamic_cast<CCMenuItem*>(node)) return "CCMenuItem";
    if (dynamic_cast<CCLayer*>(node)) return "CCLayer";
    if (dynamic_cast<CCString*>(static_cast<CCObject*>(node))) return "CCString";
    if (dynamic_cast<CCParticleSystemQuad*>(node)) return "CCParticleSystemQuad";
    return "No Support";
}

// Each listed name demands a successful cast to that class, and a failed one pushes nil instead of
// falling back to a wider type. Exactly one value is pushed on every path, which
// nodeToTypeForScript relies on when it pops.
int CCBProxyEx::nodeToTypeForLua(lua_State* L, CCObject* object, const char* typeName) {
    std::string type = typeName ? typeName : "";
    bool ok = object != nullptr;
    if (ok) {
        if (type == "CCSprite") ok = dynamic_cast<CCSprite*>(object);
        else if (type == "CCControlButton") ok = dynamic_cast<CCControlButton*>(object);
        else if (type == "CCLayer") ok = dynamic_cast<CCLayer*>(object);
        else if (type == "CCLayerColor") ok = dynamic_cast<CCLayerColor*>(object);
        else if (type == "CCLayerGradient") ok = dynamic_cast<CCLayerGradient*>(object);
        else if (type == "CCScrollView") ok = dynamic_cast<CCScrollView*>(object);
        else if (type == "CCScale9Sprite") ok = dynamic_cast<CCScale9Sprite*>(object);
        else if (type == "CCLabelTTF") ok = dynamic_cast<CCLabelTTF*>(object);
        else if (type == "CCLabelBMFont") ok = dynamic_cast<CCLabelBMFont*>(object);
        else if (type == "CCMenu") ok = dynamic_cast<CCMenu*>(object);
        else if (type == "CCMenuItemImage") ok = dynamic_cast<CCMenuItemImage*>(object);
        else if (type == "CCString") ok = dynamic_cast<CCString*>(object);
        else if (type == "CCParticleSystemQuad") ok = dynamic_cast<CCParticleSystemQuad*>(object);
        else if (type == "CCBFile") ok = dynamic_cast<CCBFile*>(object);
        else {
            // A name outside the list, or a null one, is treated as "CCNode": asking for
            // "CCMenuItem" pushes a menu item typed as CCNode, not nil. An object that is no node
            // still gives nil.
            type = "CCNode";
            ok = dynamic_cast<CCNode*>(object);
        }
    }
    if (!ok) {
        lua_pushnil(L);
        return 1;
    }
    // By now the type is either a listed name or "CCNode", never the caller's unlisted text.
    ScriptObjectTable::pushObject(L, object, type.c_str());
    return 1;
}

// A button reports only a touch lifted inside it, which matches the tap of a menu item. A null
// node fails both casts and so reaches the release branch, which keeps the handler from leaking.
void CCBProxyEx::setCallback(CCNode* node, int handler) {
    if (auto* item = dynamic_cast<CCMenuItem*>(node)) {
        item->registerScriptTapHandler(handler);
    } else if (auto* button = dynamic_cast<CCControlButton*>(node)) {
        button->registerControlEventHandler(handler, CCControlEventTouchUpInside);
    } else {
        releaseScriptHandler(handler);  // taken by nobody
    }
}

void CCBProxyEx::handleEditEvent(CCNode* node, int handler) {
    if (auto* box = dynamic_cast<CCEditBox*>(node)) box->registerScriptEditBoxHandler(handler);
    else releaseScriptHandler(handler);  // taken by nobody
}

int CCBProxyEx::deliverChildren(CCNode* from, CCNode* to) {
    // With the same node as source and target, the children would only be removed and added back,
    // so this counts as nothing to move.
    if (!from || !to || from == to) return 0;
    // Moving an ancestor of the target into the target would make a cycle.
    for (CCNode* n = to; n; n = n->getParent()) {
        // Climbs from the target to the root. If the target is a grandchild of the source, the
        // second step finds the source as parent and the move is refused before any child has been
        // touched.
        if (n->getParent() == from) {
            log("CCBProxyEx::deliverChildren refused: the target is inside the source");
            return 0;
        }
    }
    // A copy of the list, because each removeChild below changes the source's own list while the
    // loop runs.
    std::vector<CCNode*> children = from->getChildren();
    int moved = 0;
    for (CCNode* child : children) {
        if (!child || child->getParent() != from) continue;  // a cleanup handler may have moved it
        // Removal gives up the parent's reference, which may be the last one; without the hold the
        // child could be destroyed before addChild takes it.
        CCObjectHold keep(child);
        int z = child->getZOrder();
        int tag = child->getTag();
        from->removeChild(child, false);  // keep its actions and timers
        to->addChild(child, z, tag);
        ++moved;
    }
    return moved;
}

void CCBProxyEx::dumpMemberVirables() const {
    if (!m_members) return;
    for (const CCDictionary::Entry& e : *m_members) {
        // An entry that is not a node becomes null here and is logged with an empty type.
        const char* type = getNodeTypeName(dynamic_cast<CCNode*>(e.object));
        log("Key=[%s], type=[%s]", e.strKey.c_str(), type ? type : "");
    }
}

// ---- handler objects

LuaEventHandler* CCBProxyEx::addHandler(int handler, bool multiTouches) {
    // Always makes a new object, even for a handler number already recorded, so two records may
    // share a number. The caller gets a borrowed pointer; the reference taken below belongs to the
    // record.
    LuaEventHandler* object = LuaEventHandler::create(m_state);
    if (!object) return nullptr;
    object->handle(handler, multiTouches, 0, false);
    HandlerRecord* record = new HandlerRecord();
    record->handler = object;
    object->retain();
    m_records.push_back(record);
    return object;
}

// Searches by script handler number and returns the oldest record's object when several share it.
LuaEventHandler* CCBProxyEx::getHandler(int handler) const {
    for (HandlerRecord* r : m_records)
        if (r->handler->getHandler() == handler) return r->handler;
    return nullptr;
}

// Compares the object and not its number, since numbers may repeat among records. The record
// pointer is good only until that record is dropped.
CCBProxyEx::HandlerRecord* CCBProxyEx::recordFor(LuaEventHandler* handler) {
    for (HandlerRecord* r : m_records)
        if (r->handler == handler) return r;
    return nullptr;
}

// The flag set at the end is what makes dropRecord take the object off the dispatcher again. The
// record is sure to be found, as addHandler has just stored it.
LuaEventHandler* CCBProxyEx::handleKeypad(int handler) {
    LuaEventHandler* object = addHandler(handler, false);
    if (!object) return nullptr;
    CCDirector::sharedDirector()->getKeypadDispatcher()->addDelegate(object);
    recordFor(object)->keypad = true;
    return object;
}

// With a null manager the handler is still recorded and returned, attached to nothing. Otherwise
// the relay becomes the manager's delegate in place of the previous one.
LuaEventHandler* CCBProxyEx::handleEvent(CCBAnimationManager* manager, int handler) {
    LuaEventHandler* object = addHandler(handler, false);
    if (!object || !manager) return object;
    HandlerRecord* record = recordFor(object);
    record->manager = manager;
    manager->retain();
    // The reference from new is the record's own, so no further retain is needed.
    record->relay = new ProxyAnimationRelay(object, manager);
    manager->setDelegate(record->relay);
    return object;
}

// One handler number shares one object here, and that object's record follows one control at a
// time. A repeated call on the same control widens the event mask, and a call with another control
// moves the handler there. The multiTouches argument counts only when the object is first made.
LuaEventHandler* CCBProxyEx::handleEvent(CCControl* control, int handler, bool multiTouches, unsigned int events) {
    LuaEventHandler* object = getHandler(handler);
    if (!object) {
        object = addHandler(handler, multiTouches);
        if (!object) return nullptr;
        object->setTypename("CCControlButton");
    } else {
        releaseScriptHandler(handler);  // the object already holds this handler
    }
    if (!control) return object;
    HandlerRecord* record = recordFor(object);
    if (record->control && record->control != control) {
        // The old control must be detached before its release, which may destroy it. Clearing the
        // mask afterwards keeps its events from being carried over to the new control.
        record->control->removeTargetWithActionForControlEvents(object, VORN_CONTROL(LuaEventHandler::controlAction),
                                                                record->events);
        record->control->release();
        record->control = nullptr;
        record->events = 0;
    }
    if (!record->control) {
        record->control = control;
        control->retain();
    }
    // With masks 1 and then 4 on one control the record holds 5, and detaching removes both.
    // Moving on to another control with mask 2 first removes 5 from the old one, then starts again
    // from 0 and holds 2.
    record->events |= events;
    control->addTargetWithActionForControlEvents(object, VORN_CONTROL(LuaEventHandler::controlAction), events);
    return object;
}

// Undoes one record's attachments and then frees it. An index past the end does nothing.
void CCBProxyEx::dropRecord(size_t index) {
    if (index >= m_records.size()) return;
    HandlerRecord* r = m_records[index];
    // The record leaves the list before anything is detached, so a call back into the proxy during
    // the steps below cannot find it and drop it twice.
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
    if (r->keypad) CCDirector::sharedDirector()->getKeypadDispatcher()->removeDelegate(r->handler);
    if (r->manager) {
        // A later handleEvent on the same manager may have put its own relay there. Dropping the
        // older record must then leave the newer delegate in place.
        if (r->manager->getDelegate() == r->relay) r->manager->setDelegate(nullptr);
        r->manager->release();
    }
    // Comes after the manager has let go of the relay. A relay in the middle of its callback holds
    // itself, so it outlives this release.
    if (r->relay) r->relay->release();
    if (r->control) {
        r->control->removeTargetWithActionForControlEvents(r->handler, VORN_CONTROL(LuaEventHandler::controlAction),
                                                           r->events);
        r->control->release();
    }
    // It may be the object whose callback is running: it dies with the frame.
    r->handler->autorelease();
    delete r;
}

void CCBProxyEx::dropAllRecords() {
    while (!m_records.empty()) dropRecord(m_records.size() - 1);
}

// Matches by object. A null or unknown object drops nothing, and the loop returns at once after a
// drop because the indexes behind it have shifted.
void CCBProxyEx::removeHandler(CCObject* handlerObject) {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->handler == handlerObject) return dropRecord(i);
}

// Drops the first record with this number only; others made with the same number stay attached.
void CCBProxyEx::removeFunction(int handler) {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->handler->getHandler() == handler) return dropRecord(i);
}

void CCBProxyEx::removeKeypadHandler(int handler) {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->handler->getHandler() == handler) {
            CCDirector::sharedDirector()->getKeypadDispatcher()->removeDelegate(m_records[i]->handler);
            return dropRecord(i);
        }
}

// A number below 1 clears the selector handler. The new object is kept by m_selectorHandler alone
// and gets no record, so getHandler, removeFunction and handlerCount do not see it.
void CCBProxyEx::handleSelector(int handler) {
    if (handler < 1) {
        setSelectorHandler(nullptr);
        return;
    }
    LuaEventHandler* object = LuaEventHandler::create(m_state);
    if (!object) return;
    object->handle(handler, false, 0, false);
    setSelectorHandler(object);
}

void CCBProxyEx::setSelectorHandler(LuaEventHandler* handler) {
    log("CCBProxyEx::setSelectorHandler called! _selectorHandler = %p", static_cast<void*>(m_selectorHandler));
    // Setting the current handler again must not touch its reference count; the same test covers
    // clearing when none is set.
    if (handler == m_selectorHandler) return;
    LuaEventHandler* old = m_selectorHandler;
    if (handler) handler->retain();  // first: the new one may hang on the old one only
    m_selectorHandler = handler;
    // The old one may be running (a handler that replaces itself): it dies with the frame.
    if (old) old->autorelease();
}

// ---- reader roles

CCObject* CCBProxyEx::createNew() {
    // The nested proxy shares only the Lua state. Its members, records, selector handler and
    // listener start empty, so names in a nested file do not mix with this proxy's names.
    CCBProxyEx* proxy = new CCBProxyEx();
    if (!proxy->init()) {
        proxy->release();
        return nullptr;
    }
    proxy->initProxy(m_state);  // the nested proxy runs on this proxy's state
    return proxy;               // one reference, which the reader gives back
}

// The target and the name from the file are ignored, here and in the two resolvers below. All menu
// items therefore reach the same handler, which has to tell them apart by the sender.
CallObjectFn CCBProxyEx::onResolveCCBCCMenuItemSelector(CCObject*, const char*) {
    return VORN_CALL_OBJECT(CCBProxyEx::menuItemCallback);
}

ControlFn CCBProxyEx::onResolveCCBCCControlSelector(CCObject*, const char*) {
    return VORN_CONTROL(CCBProxyEx::controlCallback);
}

CallNodeObjectFn CCBProxyEx::onResolveCCBCCCallFuncSelector(CCObject*, const char*) {
    return VORN_CALL_NODE_OBJECT(CCBProxyEx::callFuncCallback);
}

// Returns true even when nothing is stored, so the reader sees each assignment as handled. A name
// used twice keeps the later node.
bool CCBProxyEx::onAssignCCBMemberVariable(CCObject*, const char* name, CCNode* node) {
    if (node && name && *name) {
        if (!m_members) m_members = new CCDictionary();
        m_members->setObject(node, std::string(name));
    } else {
        log("CCBProxyEx assigned node (%s:%p) not saved", name ? name : "", static_cast<void*>(node));
    }
    return true;
}

void CCBProxyEx::menuItemCallback(CCObject* sender) {
    CCObjectHold keep(this);
    // Taken into a local and held, because the running handler may replace or clear
    // m_selectorHandler.
    LuaEventHandler* handler = m_selectorHandler;
    if (!handler) {
        log("_selectorHandler is null!");
        return;
    }
    CCObjectHold keepHandler(handler);
    handler->menuAction(sender);
}

void CCBProxyEx::controlCallback(CCObject* sender, unsigned int event) {
    CCObjectHold keep(this);
    LuaEventHandler* handler = m_selectorHandler;
    if (!handler) return;
    CCObjectHold keepHandler(handler);
    // Passes the event along with the sender, so one handler can serve several kinds of control
    // event.
    handler->controlAction(sender, event);
}

void CCBProxyEx::callFuncCallback(CCNode*, CCObject* data) {
    auto* text = dynamic_cast<CCString*>(data);
    if (!text) return;  // null or not a text: ignored
    // The copy lets the text survive a listener that stops the animation or closes the screen and
    // so frees the key frame.
    std::string copy = text->getCString();  // borrowed: the animation manager keeps it
    CCObjectHold keep(this);
    // The listener is a plain pointer, so whoever set it must clear it before the listener is
    // destroyed.
    if (m_animationCallListener) m_animationCallListener->onCCBAnimationCall(copy.c_str());
}

// ---- node operations

void CCBProxyEx::fixLabel(CCNode* node, float scale, bool recursive, const char* fontName) {
    // Written as a negated comparison so that NaN is refused as well; infinity is caught by the
    // second test. The whole subtree is skipped in these cases.
    if (!node || !(scale > 0) || !std::isfinite(scale)) return;  // a scale of 0 or less changes nothing
    if (auto* label = dynamic_cast<CCLabelTTF*>(node)) {
        // Trades node scale for font size: with a scale of 2, a 12-point label in a 100 by 40 box
        // becomes 24 points in a 200 by 80 box drawn at 0.5, so it covers the same area with finer
        // glyphs. The node's former scale is overwritten, while the font size and box are
        // multiplied, so each label should pass through here once.
        label->setScale(1.0f / scale);
        label->setFontSize(label->getFontSize() * scale);
        CCSize d = label->getDimensions();
        label->setDimensions(CCSize(d.width * scale, d.height * scale));
        if (fontName && *fontName) label->setFontName(fontName);
    }
    if (!recursive) return;
    std::vector<CCNode*> children = node->getChildren();
    // Children are visited even when the node itself is no label, so the call can start at the
    // root of a screen.
    for (CCNode* c : children) fixLabel(c, scale, true, fontName);
}

void CCBProxyEx::fixParticle(CCNode* node, float duration, float life, bool recursive) {
    if (!node) return;
    if (auto* ps = dynamic_cast<CCParticleSystemQuad*>(node)) {
        log("CCBProxyEx fixPar %p %p", static_cast<void*>(ps), static_cast<void*>(ps->getTexture()));
        ps->setDuration(duration);
        ps->setLife(life);
        // The system takes itself out of its parent once it has finished, so callers should not
        // keep an unretained pointer to it.
        ps->setAutoRemoveOnFinish(true);
    }
    if (!recursive) return;
    std::vector<CCNode*> children = node->getChildren();
    for (CCNode* c : children) fixParticle(c, duration, life, true);
}

// Calls the handler at once for each particle system, with the system as sender, parents before
// children. The child lists are copied but hold plain pointers, so the handler must not destroy
// nodes still to be visited.
void CCBProxyEx::fixParticleWithHandler(CCNode* node, LuaEventHandler* handler, bool recursive) {
    if (!node || !handler) return;
    if (auto* ps = dynamic_cast<CCParticleSystemQuad*>(node)) handler->menuAction(ps);
    if (!recursive) return;
    std::vector<CCNode*> children = node->getChildren();
    for (CCNode* c : children) fixParticleWithHandler(c, handler, true);
}

namespace {
// Copies placement and visibility only. Z-order, tag, parent and children are left to the caller.
void proxyCopyNodeSettings(CCNode* target, CCNode* source) {
    target->setPosition(source->getPosition());
    target->setContentSize(source->getContentSize());
    target->setAnchorPoint(source->getAnchorPoint());
    target->setScaleX(source->getScaleX());
    target->setScaleY(source->getScaleY());
    target->setRotation(source->getRotation());
    target->setVisible(source->isVisible());
    target->setVertexZ(source->getVertexZ());
}

void proxyCopyParticles(CCParticleSystem* t, CCParticleSystem* s, bool withBatch) {
    // The mode goes first, so that the mode-specific setters below meet a target already in the
    // source's mode.
    t->setEmitterMode(s->getEmitterMode());
    // Skipped for copyNode, whose result must stay independent of the source's batch.
    if (withBatch) t->setBatchNode(s->getBatchNode());
    t->setDuration(s->getDuration());
    t->setSourcePosition(s->getSourcePosition());
    t->setPosVar(s->getPosVar());
    t->setLife(s->getLife());
    t->setLifeVar(s->getLifeVar());
    t->setAngle(s->getAngle());
    t->setAngleVar(s->getAngleVar());
    // Only the values of the active mode are copied; the target keeps its own values for the other
    // one.
    if (s->getEmitterMode() == kCCParticleModeRadius) {
        t->setStartRadius(s->getStartRadius());
        t->setStartRadiusVar(s->getStartRadiusVar());
        t->setEndRadius(s->getEndRadius());
        t->setEndRadiusVar(s->getEndRadiusVar());
        t->setRotatePerSecond(s->getRotatePerSecond());
        t->setRotatePerSecondVar(s->getRotatePerSecondVar());
    } else {
        t->setTangentialAccel(s->getTangentialAccel());
        t->setTangentialAccelVar(s->getTangentialAccelVar());
        t->setGravity(s->getGravity());
        t->setSpeed(s->getSpeed());
        t->setSpeedVar(s->getSpeedVar());
        t->setRadialAccel(s->getRadialAccel());
        t->setRadialAccelVar(s->getRadialAccelVar());
    }
    t->setScaleX(s->getScaleX());
    t->setScaleY(s->getScaleY());
    t->setRotation(s->getRotation());
    t->setBlendAdditive(s->isBlendAdditive());
    t->setStartSize(s->getStartSize());
    t->setStartSizeVar(s->getStartSizeVar());
    t->setEndSize(s->getEndSize());
    t->setEndSizeVar(s->getEndSizeVar());
    t->setStartColor(s->getStartColor());
    t->setStartColorVar(s->getStartColorVar());
    t->setEndColor(s->getEndColor());
    t->setEndColorVar(s->getEndColorVar());
    t->setStartSpin(s->getStartSpin());
    t->setStartSpinVar(s->getStartSpinVar());
    t->setEndSpin(s->getEndSpin());
    t->setEndSpinVar(s->getEndSpinVar());
    t->setEmissionRate(s->getEmissionRate());
    t->setTotalParticles(s->getTotalParticles());  // grows the store
    t->setTexture(s->getTexture());
    // Set after the additive flag and the texture, so the source's exact blend function stands
    // whatever those setters chose.
    t->setBlendFunc(s->getBlendFunc());
    t->setOpacityModifyRGB(s->isOpacityModifyRGB());
    t->setPositionType(s->getPositionType());
    t->setAutoRemoveOnFinish(s->isAutoRemoveOnFinish());
}

// The target's class selects the branch, and the source must be of the same kind for its special
// values to be copied. A label target with a plain sprite as source gets just the general node
// settings. Labels are tested before sprites so that a label which is also a sprite keeps its text
// settings.
void proxyDuplicate(CCNode* target, CCNode* source, bool withBatch) {
    if (!target || !source) return;
    if (auto* t = dynamic_cast<CCLabelTTF*>(target)) {
        if (auto* s = dynamic_cast<CCLabelTTF*>(source)) {
            t->setFontName(s->getFontName());
            t->setFontSize(s->getFontSize());
            t->setOpacity(s->getOpacity());
            t->setDimensions(s->getDimensions());
            t->setHorizontalAlignment(s->getHorizontalAlignment());
            t->setVerticalAlignment(s->getVerticalAlignment());
            t->setString(s->getString());
        }
    } else if (auto* t = dynamic_cast<CCLabelBMFont*>(target)) {
        if (auto* s = dynamic_cast<CCLabelBMFont*>(source)) {
            t->setFntFile(s->getFntFile());
            t->setOpacity(s->getOpacity());
            t->setColor(s->getColor());
            t->setBlendFunc(s->getBlendFunc());
        }
    } else if (auto* t = dynamic_cast<CCSprite*>(target)) {
        if (auto* s = dynamic_cast<CCSprite*>(source)) {
            // A source without a frame leaves the target's current picture alone.
            if (CCSpriteFrame* f = s->displayFrame()) t->setDisplayFrame(f);
            t->setOpacity(s->getOpacity());
            t->setColor(s->getColor());
            t->setFlipX(s->isFlipX());
            t->setFlipY(s->isFlipY());
            t->setBlendFunc(s->getBlendFunc());
        }
    } else if (auto* t = dynamic_cast<CCScale9Sprite*>(target)) {
        if (auto* s = dynamic_cast<CCScale9Sprite*>(source)) {
            t->setPreferredSize(s->getPreferredSize());
            t->setCapInsets(s->getCapInsets());
            t->setOpacity(s->getOpacity());
            t->setColor(s->getColor());
        }
    } else if (auto* t = dynamic_cast<CCParticleSystem*>(target)) {
        if (auto* s = dynamic_cast<CCParticleSystem*>(source)) proxyCopyParticles(t, s, withBatch);
    }
    // Comes last because a new string, frame or preferred size can change the content size; the
    // source's size then overrides it.
    proxyCopyNodeSettings(target, source);
}
}  // namespace

// Unlike copyNode, this also gives a particle target the source's batch node, and it leaves the
// children of both nodes alone.
void CCBProxyEx::duplicate(CCNode* target, CCNode* source) { proxyDuplicate(target, source, true); }

// Builds a deep copy by recursion. A class not listed below, such as a menu or a button, becomes a
// plain CCNode with the same placement and copied children, without its callbacks. Running actions
// are not copied either.
CCNode* CCBProxyEx::copyNode(CCNode* node) {
    if (!node) return nullptr;
    CCNode* copy = nullptr;
    // The creation values are only a start; proxyDuplicate overwrites the text, font and size.
    if (dynamic_cast<CCLabelTTF*>(node)) copy = CCLabelTTF::create("", "", 12);
    else if (dynamic_cast<CCLabelBMFont*>(node)) copy = CCLabelBMFont::create();
    else if (dynamic_cast<CCParticleSystemQuad*>(node)) copy = CCParticleSystemQuad::create();
    else if (dynamic_cast<CCSprite*>(node)) copy = CCSprite::create();
    else if (dynamic_cast<CCScale9Sprite*>(node)) copy = CCScale9Sprite::create();
    else copy = CCNode::create();
    if (!copy) return nullptr;
    proxyDuplicate(copy, node, false);  // a copy draws by itself, never into the source's batch
    std::vector<CCNode*> children = node->getChildren();
    // Z-order and tag are passed here because proxyCopyNodeSettings leaves them out. A child that
    // cannot be created is skipped together with everything below it.
    for (CCNode* c : children)
        if (CCNode* cc = copyNode(c)) copy->addChild(cc, c->getZOrder(), c->getTag());
    return copy;
}
