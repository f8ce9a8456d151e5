#pragma once
// PathData: a path through an obstacle for runners in one body state: the waypoints (transforms
// in the level, followed in order by their world positions). movementSpeed is kept for the editor;
// nothing reads it (the runner walks the path at its own speed).
//
//   {"CharacterState": "Fat", "Path": [{"ref": "fat1"}, {"ref": "fat2"}], "movementSpeed": 5}

#include <vector>

#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/field_codec.h"
#include "track/character_state.h"

struct PathData {
  ::CharacterState CharacterState = ::CharacterState::Skinny;  // the state this path is for
  std::vector<engine::Ref<engine::Transform>> Path;            // the waypoints, in order
  float movementSpeed = 0;                                     // units per second; not read

  static void DescribeTemplate(engine::FieldBuilder<PathData>& f) {
    f.Field("CharacterState", &PathData::CharacterState)
        .Field("Path", &PathData::Path)
        .Field("movementSpeed", &PathData::movementSpeed);
  }
};
