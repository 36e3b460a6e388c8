/*
 * Fills labels with text looked up by id while a builder file is being read. The loaders create
 * the labels, and the reader's custom properties then arrive at onAssignCCBCustomProperty, where a
 * true result means the property was taken. Properties for another target or with an unknown name
 * return false and change nothing.
 */
#include "core/ui/CCLanguageTTF.h"

#include <string>

#include "core/script/CppLuaInteraction.h"
#include "engine/builder/CCBValue.h"

using namespace engine;

CCLanguageTTF* CCLanguageTTF::create() {
    CCLanguageTTF* label = new CCLanguageTTF();
    return autoreleasedIf(label, label->init());
}

bool CCLanguageTTF::onAssignCCBCustomProperty(CCObject* target, const char* name, CCBValue* value) {
    if (target != this || !name || !value) return false;
    std::string key = name;
    if (key != "word_id" && key != "id") return false;
    setString(CppLuaInteraction::getInstance()->getLanaugeById(value->getIntValue()).c_str());
    // The shift is relative to the position at this moment: a label at (100, 50) ends at (80, 30),
    // and a second "id" would move it again.
    if (key == "id") setPosition(getPosition() + CCPoint(-20, -20));
    return true;
}

CCLanguageBMFont* CCLanguageBMFont::create() {
    CCLanguageBMFont* label = new CCLanguageBMFont();
    return autoreleasedIf(label, label->init());
}

bool CCLanguageBMFont::onAssignCCBCustomProperty(CCObject* target, const char* name, CCBValue* value) {
    if (target != this || !name || !value) return false;
    std::string key = name;
    if (key == "word_id") {
        setString(CppLuaInteraction::getInstance()->getLanaugeById(value->getIntValue()).c_str());
        return true;
    }
    if (key == "font") {
        // Independent of "word_id", so either property may come alone.
        setFntFile(value->getStringValue().c_str());
        return true;
    }
    return false;
}

// A loader has no init step that could fail, hence the fixed true.
CCLanguageTTFLoader* CCLanguageTTFLoader::loader() { return autoreleasedIf(new CCLanguageTTFLoader(), true); }
CCNode* CCLanguageTTFLoader::createCCNode(CCNode*, CCBReader*) { return CCLanguageTTF::create(); }
CCLanguageBMFontLoader* CCLanguageBMFontLoader::loader() { return autoreleasedIf(new CCLanguageBMFontLoader(), true); }
CCNode* CCLanguageBMFontLoader::createCCNode(CCNode*, CCBReader*) { return CCLanguageBMFont::create(); }
