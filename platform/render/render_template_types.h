#pragma once
// The drawing types in templates, with their editor fields:
//
//   "MeshRenderer"  shape ("Box", "Sphere", "Capsule", "Cylinder", "Plane"; default "Box"),
//                   center ([x, y, z] local units, default 0), size ([x, y, z] local units, full
//                   size along each axis, default [1, 1, 1]), material ({"name": "Brick",
//                   "color": [r, g, b, a]} written in place, shared by every instance; null for none)
//   "TextMesh"      text, characterSize (local units per line, default 1), fontSize (pixels,
//                   default 64), color (default white), anchor ("UpperLeft" ... "LowerRight",
//                   default "MiddleCenter"), alignment ("Left", "Center", "Right"; default "Center")

namespace engine {

class TemplateRegistry;
void RegisterRenderTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
