#pragma once
// Labels whose text comes from the language table, set by a builder file's
// custom properties (only those targeting the label itself are taken):
// "word_id" (integer) sets the text of that id; "id" does the same and then
// moves the label by (−20, −20), which stored files rely on. The bitmap-font
// label also takes "font" (text): its font file.
#include "engine/builder/CCBRoles.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/label/CCLabelTTF.h"

class CCLanguageTTF : public engine::CCLabelTTF, public engine::CCBMemberVariableAssigner {
public:
    static CCLanguageTTF* create();
    bool onAssignCCBMemberVariable(engine::CCObject*, const char*, engine::CCNode*) override { return false; }
    using engine::CCBMemberVariableAssigner::onAssignCCBMemberVariable;
    bool onAssignCCBCustomProperty(engine::CCObject* target, const char* name, engine::CCBValue* value) override;
};

class CCLanguageBMFont : public engine::CCLabelBMFont, public engine::CCBMemberVariableAssigner {
public:
    static CCLanguageBMFont* create();
    bool onAssignCCBMemberVariable(engine::CCObject*, const char*, engine::CCNode*) override { return false; }
    using engine::CCBMemberVariableAssigner::onAssignCCBMemberVariable;
    bool onAssignCCBCustomProperty(engine::CCObject* target, const char* name, engine::CCBValue* value) override;
};

class CCLanguageTTFLoader : public engine::CCLabelTTFLoader {
public:
    static CCLanguageTTFLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};

class CCLanguageBMFontLoader : public engine::CCLabelBMFontLoader {
public:
    static CCLanguageBMFontLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};
