#pragma once
// Armature data: plain values read from an armature file (FORMAT.md), shared
// read-only between the data manager and the armatures built from it. Made
// on any thread (the data manager's worker parses into them), used on the
// main thread; nothing here is an engine object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Key-frame display index meaning "leave the bone's display as it is".
const int kCCDisplayIndexKeep = -2;

// Tween easings of a movement (applied to the progress between two key
// frames). kCCTweenEasingOwn in play() means "the movement's own easing".
enum CCTweenEasing {
    kCCTweenLinear = 0,
    kCCTweenEaseIn = 1,     // quadratic
    kCCTweenEaseOut = 2,    // quadratic
    kCCTweenEaseInOut = 3,  // quadratic
    kCCTweenEasingOwn = 10000,
};

struct CCDisplayData {
    enum Kind { SpriteFrame = 0, Image = 1 };
    Kind kind = SpriteFrame;
    std::string name;  // sprite-frame name or image file
    bool operator==(const CCDisplayData& o) const { return kind == o.kind && name == o.name; }
};

struct CCBoneData {
    std::string name;
    std::string parent;  // empty: a root bone
    int zOrder = 0;
    int defaultDisplay = 0;  // -1: no display shown
    std::vector<CCDisplayData> displays;
    bool operator==(const CCBoneData& o) const {
        return name == o.name && parent == o.parent && zOrder == o.zOrder && defaultDisplay == o.defaultDisplay &&
               displays == o.displays;
    }
};

struct CCFrameData {
    int frame = 0;
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;  // degrees, clockwise
    int displayIndex = kCCDisplayIndexKeep;
    uint8_t r = 255, g = 255, b = 255;
    uint8_t opacity = 255;
    bool operator==(const CCFrameData& o) const {
        return frame == o.frame && x == o.x && y == o.y && scaleX == o.scaleX && scaleY == o.scaleY &&
               rotation == o.rotation && displayIndex == o.displayIndex && r == o.r && g == o.g && b == o.b &&
               opacity == o.opacity;
    }
};

// The key frames of one bone in one movement, in ascending frame order.
struct CCMovementBoneData {
    std::string bone;
    std::vector<CCFrameData> frames;
    bool operator==(const CCMovementBoneData& o) const { return bone == o.bone && frames == o.frames; }
};

struct CCFrameEventData {
    int frame = 0;
    std::string bone;
    std::string name;
    bool operator==(const CCFrameEventData& o) const {
        return frame == o.frame && bone == o.bone && name == o.name;
    }
};

struct CCMovementData {
    std::string name;
    int frameCount = 1;   // frames 0 .. frameCount-1
    int duration = 1;     // animation ticks one pass takes (default frameCount)
    int durationTo = 0;   // ticks of the transition from the previous pose
    bool loop = false;
    int tweenEasing = kCCTweenLinear;
    std::vector<CCMovementBoneData> bones;
    std::vector<CCFrameEventData> events;  // in ascending frame order, file order within a frame
    bool operator==(const CCMovementData& o) const {
        return name == o.name && frameCount == o.frameCount && duration == o.duration &&
               durationTo == o.durationTo && loop == o.loop && tweenEasing == o.tweenEasing && bones == o.bones &&
               events == o.events;
    }
};

struct CCArmatureData {
    std::string name;
    std::vector<CCBoneData> bones;  // a parent always comes before its children
    std::vector<CCMovementData> movements;
    const CCBoneData* bone(const std::string& boneName) const;
    const CCMovementData* movement(const std::string& movementName) const;
    int boneIndex(const std::string& boneName) const;
    bool operator==(const CCArmatureData& o) const {
        return name == o.name && bones == o.bones && movements == o.movements;
    }
};

// Everything one armature file holds.
struct CCArmatureFileData {
    std::vector<CCArmatureData> armatures;
    std::vector<std::string> configFilePaths;  // "config_file_path": atlases, relative to the file
    // Not content (left out of ==): the file has a "config_file_path" list
    // (perhaps empty), and the size and CCArmatureDataReader::contentHash of
    // the text the data was read from.
    bool configFilePathsGiven = false;
    size_t sourceBytes = 0;
    uint64_t sourceHash = 0;
    bool operator==(const CCArmatureFileData& o) const {
        return armatures == o.armatures && configFilePaths == o.configFilePaths;
    }
};

}  // namespace engine
