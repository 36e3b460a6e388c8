#pragma once
// The sprite-frame cache: named frames of atlas textures, loaded from atlas
// descriptions (XML property lists, formats 0 to 3: see FORMAT.md).
//
// References: the cache holds one reference on each frame, and each frame
// one on its texture, so a texture with n frames in the cache has n more
// than the texture cache's one. A description is remembered once loaded;
// loading it again changes nothing (and decodes nothing: its texture comes
// from the texture cache).
//
// Bad input: an unreadable or malformed description, or one whose texture
// cannot be loaded, adds nothing (logged, naming the file) and is not
// remembered; a frame with missing or unreadable keys, or one that lies
// outside its texture, is refused with a log line naming the file and the
// frame, and the other frames are added.
//
// The director's purge hook (kCCPurgeOrderSpriteFrames, before the texture
// cache) deletes the cache with its frames. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCDictionary;
class CCSpriteFrame;
class CCTexture2D;

class CCSpriteFrameCache {
public:
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();
    static bool hasSharedSpriteFrameCache();

    // Frames of the description; the texture is the ".png" beside it (the
    // description's extension replaced).
    void addSpriteFramesWithFile(const std::string& plist);
    // With an explicit texture file (through the texture cache).
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    void addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture);
    // Frames of an already read description (`what` names it in log lines);
    // the number of frames added.
    unsigned int addSpriteFramesWithDictionary(CCDictionary* description, CCTexture2D* texture,
                                               const std::string& what);
    // Adds or replaces one frame (retained).
    void addSpriteFrame(CCSpriteFrame* frame, const std::string& name);
    bool isSpriteFramesFileLoaded(const std::string& plist) const;

    // Null (logged) when unknown.
    CCSpriteFrame* spriteFrameByName(const std::string& name) const;
    // Null without a log line.
    CCSpriteFrame* findSpriteFrame(const std::string& name) const;
    unsigned int count() const;

    // The frames a description added (and forgets the description).
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    // Frames only the cache holds (count 1).
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();

private:
    CCSpriteFrameCache();
    ~CCSpriteFrameCache();
    std::string fullPath(const std::string& plist) const;
    void addFromFile(const std::string& full, CCTexture2D* texture, const std::string& textureFile);
    // Adds the frames of a description; the names added go to names.
    unsigned int addFrames(CCDictionary* description, CCTexture2D* texture, const std::string& what,
                           std::vector<std::string>* names);

    CCDictionary* m_frames;                                        // name → frame
    std::map<std::string, std::vector<std::string>> m_loadedFiles;  // full path → frame names
};

}  // namespace engine
