#pragma once
// The armature the armature suites share, in its JSON and its XML form
// (engine/armature/FORMAT.md), and a recorder of animation events.
//
// "hero": body (root, z 0) with arm (z 2, two displays) under it, and leg
// (root, z 1). Movements:
//   walk  10 frames, looping; arm: frame 0 x 0 rot 0 opacity 255,
//         frame 5 x 10 rot 50 opacity 155 display 1, frame 9 x 0 rot 0;
//         events: 3 arm "step", 3 leg "dust" (file order kept), 7 body "lift"
//   die   4 frames, once; events 0 body "fall", 3 body "land"
//   fast  10 frames in 5 ticks; events 1 arm "a", 2 arm "b", 9 arm "c"
//   ease  3 frames, once, ease in, a transition of 2 ticks; body: 0 x 0, 2 x 100
#include <functional>
#include <string>
#include <vector>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCObject.h"

namespace vorn_test {

inline const char* heroJson() {
    return R"({
  "config_file_path": ["hero0.plist", "sub/hero1.plist"],
  "armatures": [{
    "name": "hero",
    "bones": [
      {"name": "body", "z": 0, "displays": [{"type": "frame", "name": "body.png"}]},
      {"name": "arm", "parent": "body", "z": 2, "display_index": 0,
       "displays": [{"type": "frame", "name": "arm.png"}, {"type": "frame", "name": "sword.png"}]},
      {"name": "leg", "z": 1, "displays": [{"type": "frame", "name": "leg.png"}]}
    ],
    "movements": [
      {"name": "walk", "frame_count": 10, "loop": true,
       "bones": [{"name": "arm", "frames": [
          {"frame": 0, "x": 0, "rotation": 0, "opacity": 255},
          {"frame": 5, "x": 10, "rotation": 50, "opacity": 155, "display_index": 1},
          {"frame": 9, "x": 0, "rotation": 0, "r": 0, "g": 128, "b": 255}]}],
       "events": [{"frame": 7, "bone": "body", "name": "lift"},
                  {"frame": 3, "bone": "arm", "name": "step"},
                  {"frame": 3, "bone": "leg", "name": "dust"}]},
      {"name": "die", "frame_count": 4, "loop": false,
       "events": [{"frame": 0, "bone": "body", "name": "fall"}, {"frame": 3, "bone": "body", "name": "land"}]},
      {"name": "fast", "frame_count": 10, "duration": 5, "loop": false,
       "events": [{"frame": 1, "bone": "arm", "name": "a"}, {"frame": 2, "bone": "arm", "name": "b"},
                  {"frame": 9, "bone": "arm", "name": "c"}]},
      {"name": "ease", "frame_count": 3, "tween_easing": 1, "duration_to": 2,
       "bones": [{"name": "body", "frames": [{"frame": 0, "x": 0, "scale_x": 1, "scale_y": 2},
                                             {"frame": 2, "x": 100, "scale_x": 3, "scale_y": 2}]}]}
    ]
  }]
})";
}

inline const char* heroXml() {
    return R"(<?xml version="1.0"?>
<armature_file>
  <config_file_path path="hero0.plist"/>
  <config_file_path path="sub/hero1.plist"/>
  <armature name="hero">
    <bone name="body" z="0"><display type="frame" name="body.png"/></bone>
    <bone name="arm" parent="body" z="2" display_index="0">
      <display type="frame" name="arm.png"/><display type="frame" name="sword.png"/>
    </bone>
    <bone name="leg" z="1"><display type="frame" name="leg.png"/></bone>
    <movement name="walk" frame_count="10" loop="1">
      <bone name="arm">
        <frame frame="0" x="0" rotation="0" opacity="255"/>
        <frame frame="5" x="10" rotation="50" opacity="155" display_index="1"/>
        <frame frame="9" x="0" rotation="0" r="0" g="128" b="255"/>
      </bone>
      <event frame="7" bone="body" name="lift"/>
      <event frame="3" bone="arm" name="step"/>
      <event frame="3" bone="leg" name="dust"/>
    </movement>
    <movement name="die" frame_count="4" loop="false">
      <event frame="0" bone="body" name="fall"/><event frame="3" bone="body" name="land"/>
    </movement>
    <movement name="fast" frame_count="10" duration="5">
      <event frame="1" bone="arm" name="a"/><event frame="2" bone="arm" name="b"/>
      <event frame="9" bone="arm" name="c"/>
    </movement>
    <movement name="ease" frame_count="3" tween_easing="1" duration_to="2">
      <bone name="body"><frame frame="0" x="0" scale_x="1" scale_y="2"/><frame frame="2" x="100" scale_x="3" scale_y="2"/></bone>
    </movement>
  </armature>
</armature_file>
)";
}

// Records movement and frame events as text ("START walk", "step@3/3"), and
// runs an optional action on each.
class EventRecorder : public engine::CCObject {
public:
    static EventRecorder* create() {
        EventRecorder* r = new EventRecorder();
        r->autorelease();
        return r;
    }
    void attach(engine::CCArmature* armature) {
        armature->getAnimation()->setMovementEventCallFunc(this, VORN_MOVEMENT_EVENT(EventRecorder::onMovement));
        armature->getAnimation()->setFrameEventCallFunc(this, VORN_FRAME_EVENT(EventRecorder::onFrame));
    }
    void onMovement(engine::CCArmature* armature, engine::MovementEventType type, const char* id) {
        static const char* const kNames[] = {"START", "COMPLETE", "LOOP_COMPLETE"};
        std::string e = std::string(kNames[type]) + " " + id;
        events.push_back(e);
        if (onEvent) onEvent(e, armature);
    }
    void onFrame(engine::CCBone* bone, const char* name, int defined, int current) {
        std::string e = std::string(name) + "@" + std::to_string(defined) + "/" + std::to_string(current) +
                        (bone ? "" : " (no bone)");
        events.push_back(e);
        if (onEvent) onEvent(e, bone ? bone->getArmature() : nullptr);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
    std::function<void(const std::string&, engine::CCArmature*)> onEvent;
};

}  // namespace vorn_test
