#pragma once
// CharacterData: how a runner looks and runs in one body state (one record per state, set in the
// editor). JumpingData: a scripted jump along a quadratic curve, copied into the runner when the
// jump starts.
//
//   "_characterDatas": [{"characterState": "Fat", "BlendShapeValue1": 100, "Scale": 1.3, "MovementSpeed": 4}]

#include "platform/core/math.h"
#include "platform/resources/field_codec.h"
#include "track/character_state.h"

struct CharacterData {
  CharacterState characterState = CharacterState::Skinny;
  float BlendShapeValue1 = 0;  // target weight of blend shape 0 (0 to 100)
  float BlendShapeValue2 = 0;  // target weight of blend shape 1 (0 to 100)
  float Scale = 0;             // uniform scale factor of the runner
  float TransformTime = 0;     // seconds; kept for the editor, the morph always takes 0.25 s
  float MovementSpeed = 0;     // units per second

  static void DescribeTemplate(engine::FieldBuilder<CharacterData>& f) {
    f.Field("characterState", &CharacterData::characterState)
        .Field("BlendShapeValue1", &CharacterData::BlendShapeValue1)
        .Field("BlendShapeValue2", &CharacterData::BlendShapeValue2)
        .Field("Scale", &CharacterData::Scale)
        .Field("TransformTime", &CharacterData::TransformTime)
        .Field("MovementSpeed", &CharacterData::MovementSpeed);
  }
};

struct JumpingData {
  engine::Vector3 StartPosition;    // world units
  engine::Vector3 EndPosition;      // world units
  engine::Vector3 YOffsetPosition;  // the curve's control point, world units
  float JumpCompleteSecond = 0;     // seconds of game time for the whole curve
  // Added to all three points by the state the runner is changing to, world units.
  engine::Vector3 OffsetForSkinny;
  engine::Vector3 OffsetForFit;
  engine::Vector3 OffsetForFat;

  static void DescribeTemplate(engine::FieldBuilder<JumpingData>& f) {
    f.Field("StartPosition", &JumpingData::StartPosition)
        .Field("EndPosition", &JumpingData::EndPosition)
        .Field("YOffsetPosition", &JumpingData::YOffsetPosition)
        .Field("JumpCompleteSecond", &JumpingData::JumpCompleteSecond)
        .Field("OffsetForSkinny", &JumpingData::OffsetForSkinny)
        .Field("OffsetForFit", &JumpingData::OffsetForFit)
        .Field("OffsetForFat", &JumpingData::OffsetForFat);
  }
};
