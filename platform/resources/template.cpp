/*
 * Turns template JSON into a flat list of object prototypes, builds live trees from that list, and
 * writes a live tree back as JSON. Parse checks the nesting depth, parses the text and hands the
 * document to TemplateReader, which stores parents before their children and resolves references
 * once the document has been read. InstantiateAll then walks the list twice, first making objects
 * and components, then applying fields. WriteTemplate also makes two passes, giving out ids before
 * it writes. Reading and instantiating share one numbering of an object's components: 0 is the
 * transform, and listed components start at 1.
 */
#include "platform/resources/template.h"

#include <set>
#include <unordered_map>

#include "platform/core/json_depth.h"
#include "platform/core/log.h"
#include "platform/core/type_name.h"

namespace engine {

// ---- reading ----------------------------------------------------------------------------

class TemplateReader {
 public:
  TemplateReader(Template& out, ReadContext& ctx) : out_(out), ctx_(ctx) {}

  // References are resolved last, because a field may name an object that stands later in the
  // document.
  bool Read(const Json& document) {
    if (!document.is_object()) return ctx_.Fail("a template is a JSON object, found " + detail::JsonKind(document));
    // An unknown member is an error rather than ignored, so a misspelled key can't silently drop
    // data.
    for (auto it = document.begin(); it != document.end(); ++it)
      if (it.key() != "format" && it.key() != "root" && it.key() != "objects")
        return ctx_.Fail("unknown member '" + it.key() + "' (a template has \"format\", and \"root\" or \"objects\")");
    if (document.contains("format")) {
      const Json& format = document["format"];
      // The number must be stored as an integer, so 1.0 is refused just as 2 is.
      if (!format.is_number_integer() || format.get<std::int64_t>() != 1)
        return ctx_.Fail("\"format\" must be 1, found " + format.dump());
    }
    const bool hasRoot = document.contains("root");
    const bool hasObjects = document.contains("objects");
    // The flags are equal when both members are present and when neither is, so one comparison
    // refuses both cases.
    if (hasRoot == hasObjects) return ctx_.Fail("a template has either \"root\" or \"objects\"");
    if (hasRoot) {
      if (!ReadObject(document["root"], -1, "")) return false;
    } else {
      const Json& objects = document["objects"];
      if (!objects.is_array() || objects.empty()) return ctx_.Fail("\"objects\" must be a list of at least one object");
      for (const Json& o : objects)
        if (!ReadObject(o, -1, "")) return false;
    }
    return ResolveReferences();
  }

 private:
  // Where an id leads: an index into out_.objects_ and a component number within that object.
  // Listed components count from 1, since 0 stands for the transform.
  struct Target {
    int object;
    int component;  // -1: the object itself
  };

  // Reads an object, then its children depth first. The index is taken before the children are
  // read, so a parent's index is always lower than its children's: a root with children A and B,
  // where A has a child C, gives root 0, A 1, C 2, B 3. InstantiateAll relies on this order.
  bool ReadObject(const Json& j, int parent, const std::string& parentPath) {
    if (!j.is_object()) return ctx_.Fail("an object is a JSON object, found " + detail::JsonKind(j));
    const int index = static_cast<int>(out_.objects_.size());
    out_.objects_.emplace_back();  // filled in below, before the children are read
    if (parent < 0) out_.roots_.push_back(index);

    std::string name = "GameObject";
    // Members are looked up only after contains(), here and below, because operator[] on a const
    // JSON object requires the key to exist.
    if (j.contains("name")) {
      if (!j["name"].is_string()) return ctx_.Fail("an object's \"name\" must be a string, found " + detail::JsonKind(j["name"]));
      name = j["name"].get<std::string>();
    }
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    // The scope stays open while the children are read, so an error inside a child lists its
    // ancestors first.
    ReadContext::Scope scope(ctx_, "object '" + path + "'");
    static const std::set<std::string, std::less<>> kKeys = {"id",        "name",       "active",   "tag", "layer",
                                                              "transform", "components", "children", "template"};
    for (auto it = j.begin(); it != j.end(); ++it)
      if (kKeys.count(it.key()) == 0) return ctx_.Fail("unknown member '" + it.key() + "'");

    Template::ObjectPrototype proto;
    proto.parent = parent;
    proto.name = name;
    proto.nameGiven = j.contains("name");
    if (!ReadAttributes(j, index, proto) || !ReadPlacement(j, proto)) return false;

    if (j.contains("components")) {
      const Json& list = j["components"];
      if (!list.is_array()) return ctx_.Fail("\"components\" must be a list");
      // The number passed is i + 1, leaving 0 for the transform. A successful call appends exactly
      // one prototype and a failure ends the read, so component n is always proto.components[n -
      // 1].
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (!ReadComponent(list[i], index, static_cast<int>(i) + 1, proto)) return false;
      }
    }
    // The slot is found again by index and filled before the recursion, which grows objects_ and
    // may move its elements. StoredRef pointers registered while reading the fields must survive
    // this move and that growth until ResolveReferences has run.
    out_.objects_[static_cast<std::size_t>(index)] = std::move(proto);

    if (j.contains("children")) {
      const Json& children = j["children"];
      if (!children.is_array()) return ctx_.Fail("\"children\" must be a list");
      for (const Json& child : children)
        if (!ReadObject(child, index, path)) return false;
    }
    return true;
  }

  // The object's id, active flag, tag and layer.
  bool ReadAttributes(const Json& j, int index, Template::ObjectPrototype& proto) {
    if (j.contains("id")) {
      if (!j["id"].is_string() || j["id"].get<std::string>().empty()) return ctx_.Fail("\"id\" must be a non-empty string");
      proto.id = j["id"].get<std::string>();
      // Only the index is recorded, so the id can be registered while the prototype is still being
      // built.
      if (!AddId(proto.id, {index, -1})) return false;
    }
    if (j.contains("active")) {
      if (!FieldCodec<bool>::Read(j["active"], proto.active, ctx_)) return false;
      // The "given" flags matter for a placed template: InstantiateAll overrides only what this
      // file states and leaves the rest as the placed template made it. A plain object simply uses
      // the values, defaults included.
      proto.activeGiven = true;
    }
    if (j.contains("tag")) {
      if (!FieldCodec<std::string>::Read(j["tag"], proto.tag, ctx_)) return false;
      if (proto.tag.empty()) return ctx_.Fail("\"tag\" must not be empty");
      proto.tagGiven = true;
    }
    if (j.contains("layer")) {
      ReadContext::Scope field(ctx_, "layer");
      // A layer may be given by name or by number. A negative result from the name lookup means an
      // unknown name, and the range check below covers both forms, so 32 is refused however it was
      // reached.
      if (j["layer"].is_string()) {
        proto.layer = ctx_.registry().LayerByName(j["layer"].get<std::string>());
        if (proto.layer < 0) return ctx_.Fail("'" + j["layer"].get<std::string>() + "' names no layer");
      } else if (!FieldCodec<int>::Read(j["layer"], proto.layer, ctx_)) {
        return false;
      }
      if (proto.layer < 0 || proto.layer > 31) return ctx_.Fail("a layer is from 0 to 31");
      proto.layerGiven = true;
    }
    return true;
  }

  // Where the object comes from (another template, or its transform type) and its transform fields.
  bool ReadPlacement(const Json& j, Template::ObjectPrototype& proto) {
    if (j.contains("template")) {
      ReadContext::Scope field(ctx_, "template");
      // An instance therefore has no component prototypes here, and its row in InstanceMap holds
      // just the transform of the placed root.
      if (j.contains("components") || j.contains("children"))
        return ctx_.Fail("an instance of another template can't list components or children of its own");
      if (!j["template"].is_string()) return ctx_.Fail("expected the path of a template, found " + detail::JsonKind(j["template"]));
      proto.nested = ctx_.LoadTemplate(j["template"].get<std::string>());
      // LoadTemplate has already recorded the error.
      if (proto.nested == nullptr) return false;
      // One prototype stands for one live object, so a placed template with several roots would
      // have no single object to take the name, tag and transform overrides.
      if (proto.nested->RootCount() != 1) return ctx_.Fail("a template placed inside another must have one root");
      // The first stored object is that root. If it is itself a placed template, its transformType
      // was copied the same way, so the type carries through several levels of nesting.
      proto.transformType = proto.nested->objects().front().transformType;  // overrides go to its root's transform
    } else {
      // Transform has to be in the registry, because this type is used without a further check
      // when fields are read and when the object is made.
      proto.transformType = ctx_.registry().Find(typeid(Transform));
    }

    if (j.contains("transform")) {
      ReadContext::Scope field(ctx_, "transform");
      const Json& t = j["transform"];
      if (!t.is_object()) return ctx_.Fail("expected an object of transform fields, found " + detail::JsonKind(t));
      const ComponentType* type = proto.transformType;
      if (t.contains("type")) {
        if (!t["type"].is_string()) return ctx_.Fail("\"type\" must be a string");
        type = ctx_.registry().Find(t["type"].get<std::string>());
        if (type == nullptr || !type->makeTransform)
          return ctx_.Fail("'" + t["type"].get<std::string>() + "' is not a transform type");
        // The placed template creates its own transform, so there is no point at which another
        // type could be substituted. Naming a type is refused even if it is the one already in
        // use.
        if (proto.nested != nullptr) return ctx_.Fail("the transform type of a placed template can't be changed");
        proto.transformType = type;
      }
      // "type" was handled above and is not a field of the transform, so it is passed as a member
      // to allow for.
      if (!type->fields.Read(t, ctx_, proto.transformFields, {"type"})) return false;
      proto.transformGiven = true;
    }
    return true;
  }

  // Reads one entry of "components" and appends it to proto. componentIndex counts from 1, so the
  // message for the first entry says "component 1".
  bool ReadComponent(const Json& j, int objectIndex, int componentIndex, Template::ObjectPrototype& proto) {
    if (!j.is_object()) return ctx_.Fail("a component is a JSON object, found " + detail::JsonKind(j));
    if (!j.contains("type") || !j["type"].is_string())
      return ctx_.Fail("component " + std::to_string(componentIndex) + " has no \"type\"");
    const std::string typeName = j["type"].get<std::string>();
    ReadContext::Scope scope(ctx_, "component '" + typeName + "'");
    const ComponentType* type = ctx_.registry().Find(typeName);
    if (type == nullptr) return ctx_.Fail("there is no component type of that name");
    // A type without an add function can't be listed here. If it can make a transform, the message
    // points to the member where it belongs.
    if (!type->add) return ctx_.Fail(type->makeTransform ? "a transform type goes in \"transform\"" : "the type can't be added to an object");
    Template::ComponentPrototype c;
    c.type = type;
    if (j.contains("id")) {
      if (!j["id"].is_string() || j["id"].get<std::string>().empty()) return ctx_.Fail("\"id\" must be a non-empty string");
      c.id = j["id"].get<std::string>();
      // The id is registered under the number this component gets when it is appended below.
      if (!AddId(c.id, {objectIndex, componentIndex})) return false;
    }
    if (j.contains("enabled") && !FieldCodec<bool>::Read(j["enabled"], c.enabled, ctx_)) return false;
    if (!type->fields.Read(j, ctx_, c.fields, {"type", "id", "enabled"})) return false;
    proto.components.push_back(std::move(c));
    return true;
  }

  // Objects and components share one set of ids, so an object and a component can't use the same
  // one. emplace inserts nothing when the key exists, which is how a duplicate shows. Ids inside a
  // placed template are not entered here and can't be referred to from this file.
  bool AddId(const std::string& id, Target target) {
    if (!ids_.emplace(id, target).second) return ctx_.Fail("the id '" + id + "' is used twice");
    return true;
  }

  // The registered name when there is one, otherwise the C++ type name, so messages can also name
  // types that were never registered.
  std::string TypeLabel(std::type_index type) const {
    if (const ComponentType* t = ctx_.registry().Find(type)) return t->name;
    return Demangle(type.name());
  }

  // Takes a component number from 0 up, not the -1 that stands for the object itself: 0 gives the
  // transform type, 2 gives components[1].
  const ComponentType* TypeAt(int object, int component) const {
    const auto& o = out_.objects_[static_cast<std::size_t>(object)];
    if (component == 0) return o.transformType;
    return o.components[static_cast<std::size_t>(component - 1)].type;
  }

  // A field that wants a plain Component takes any known type, the transform included. Otherwise
  // the type must be the wanted one or count as it through IsA.
  static bool Accepts(const ComponentType* type, std::type_index wanted) {
    if (type == nullptr) return false;
    return wanted == typeid(Component) || type->IsA(wanted);
  }

  // Turns the id in each registered reference into an object index and a component number, which
  // InstanceMap can look up later. Empty ids are refused when read, so a reference with an empty
  // id would find no match and must not be registered.
  bool ResolveReferences() {
    for (StoredRef* ref : ctx_.References()) {
      // The scopes open when the field was read have closed by now, so the place saved by
      // AddReference is put back for the message.
      const auto fail = [&](const std::string& what) {
        ReadContext::Scope at(ctx_, ref->where);
        return ctx_.Fail(what);
      };
      const auto it = ids_.find(ref->id);
      if (it == ids_.end()) return fail("the reference '" + ref->id + "' names no object or component of this template");
      const Target target = it->second;
      const auto& object = out_.objects_[static_cast<std::size_t>(target.object)];
      ref->object = target.object;
      // A field for a game object also accepts a component's id and then points at the object that
      // owns the component.
      if (ref->wantsObject) {
        ref->component = -1;
        continue;
      }
      // The components of a placed template are not in this object's list, so there is nothing
      // here to search.
      if (object.nested != nullptr && target.component < 0)
        return fail("the reference '" + ref->id + "' names a placed template; name a component of this one");
      // An id that names a component must fit by itself; its siblings are not tried.
      if (target.component >= 0) {
        if (!Accepts(TypeAt(target.object, target.component), ref->wanted))
          return fail("the reference '" + ref->id + "' names a " + TypeLabel(TypeAt(target.object, target.component)->type) +
                      ", not a " + TypeLabel(ref->wanted));
        ref->component = target.component;
        continue;
      }
      // An object given for a component field: its first component of that type.
      ref->component = -1;
      // The bound is inclusive because numbers run from 0 to the list's size: with two listed
      // components, 0, 1 and 2 are tried. The transform comes first, so a field that wants a plain
      // Component gets the transform.
      for (int c = 0; c <= static_cast<int>(object.components.size()); ++c)
        if (Accepts(TypeAt(target.object, c), ref->wanted)) {
          ref->component = c;
          break;
        }
      if (ref->component < 0)
        return fail("the object '" + ref->id + "' has no " + TypeLabel(ref->wanted));
    }
    return true;
  }

  Template& out_;
  ReadContext& ctx_;
  std::unordered_map<std::string, Target> ids_;
};

// Gives either a template that passed the whole read or nullptr with error set. Depth and JSON
// errors name only the source, while reader errors also carry the place in the document.
std::shared_ptr<const Template> Template::Parse(std::string_view text, std::string name, std::string source,
                                                std::string& error, const TemplateRegistry& registry,
                                                const ReadContext::Loader& loader, const ReadContext::Checker& checker) {
  // The reader walks the tree recursively and keeps each level's path: nesting beyond any
  // template's is refused before anything is parsed.
  if (!JsonDepthWithin(text, kMaxTemplateJsonDepth)) {
    error = source + ": nested deeper than " + std::to_string(kMaxTemplateJsonDepth) + " levels of JSON";
    return nullptr;
  }
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Not only syntax: a number beyond a double's range (4e400, or 400 digits) is the library's
    // out-of-range error.
    error = source + ": not valid JSON (" + e.what() + ")";
    return nullptr;
  }
  auto result = std::make_shared<Template>();
  result->name_ = std::move(name);
  ReadContext ctx(registry, source, loader, checker);
  TemplateReader reader(*result, ctx);
  // A partly filled template is dropped with result, so callers never see one.
  if (!reader.Read(document)) {
    error = ctx.Error();
    return nullptr;
  }
  // Clears text left from an earlier call that used the same string.
  error.clear();
  return result;
}

// ---- instantiating ------------------------------------------------------------------------

void LogMissingRootComponent(const std::string& templateName, const std::string& typeName) {
  Log::Error("Template '" + templateName + "': its root has no " + typeName + "; the instance was removed");
}

// Works in two passes: the first makes objects and components and fills the map, the second
// applies fields through it. A field may refer to an object later in the list, which wouldn't
// exist yet in a single pass.
std::vector<GameObject*> InstantiateAll(const Template& source, Transform* parent, World* world) {
  // A world passed in wins, then the parent's world, then the current one.
  if (world == nullptr) world = parent != nullptr ? &parent->world() : World::Current();
  if (world == nullptr) {
    Log::Error("Template '" + source.name() + "' can't be instantiated: there is no world");
    return {};
  }
  const auto& objects = source.objects_;
  // Must be opened before the first object is made; it lasts until the function returns, after the
  // second pass.
  AwakeBatch batch(*world);  // Awake once the whole tree and all its fields are in place
  InstanceMap map;
  map.objects.resize(objects.size());
  map.components.resize(objects.size());
  std::vector<GameObject*> roots;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Template::ObjectPrototype& proto = objects[i];
    // Parents come before children in the list, so the parent's entry in the map is already
    // filled. Roots go under the caller's parent, which may be null.
    Transform* parentTransform =
        proto.parent >= 0 ? &map.objects[static_cast<std::size_t>(proto.parent)]->transform() : parent;
    GameObject* g = nullptr;
    if (proto.nested != nullptr) {
      // The placed template is built by its own call with its own map, so its fields are applied
      // before this template's overrides, and the overrides win.
      const std::vector<GameObject*> placed = InstantiateAll(*proto.nested, parentTransform, world);
      if (placed.empty()) return roots;
      g = placed.front();
      if (proto.nameGiven) g->SetName(proto.name);
      if (proto.tagGiven) g->SetTag(proto.tag);
      if (proto.layerGiven) g->SetLayer(proto.layer);
      if (proto.activeGiven) g->SetActive(proto.active);
    } else {
      g = &world->CreateGameObject(proto.name, proto.transformType->makeTransform());
      g->SetTag(proto.tag);
      g->SetLayer(proto.layer);
      if (!proto.active) g->SetActive(false);
      if (parentTransform != nullptr) g->transform().SetParent(parentTransform, false);
    }
    map.objects[i] = g;
    auto& components = map.components[i];
    components.reserve(proto.components.size() + 1);
    // The transform goes in first, so positions in this row match the component numbers stored by
    // ResolveReferences.
    components.push_back(&g->transform());
    for (const Template::ComponentPrototype& c : proto.components) {
      Component& added = c.type->add(*g);
      if (!c.enabled) added.SetEnabled(false);
      components.push_back(&added);
    }
    if (proto.parent < 0) roots.push_back(g);
  }
  // Fields last, so that references find every object of the instance.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Template::ObjectPrototype& proto = objects[i];
    for (const auto& field : proto.transformFields) field->Apply(*map.components[i][0], map);
    // Prototype c sits at c + 1 in the row, after the transform.
    for (std::size_t c = 0; c < proto.components.size(); ++c)
      for (const auto& field : proto.components[c].fields) field->Apply(*map.components[i][c + 1], map);
  }
  return roots;
}

// A template with several roots is still built whole; the roots after the first stay in the world
// but are not returned.
GameObject* Instantiate(const Template& source, Transform* parent, World* world) {
  const std::vector<GameObject*> roots = InstantiateAll(source, parent, world);
  if (roots.empty()) {
    Log::Error("Template '" + source.name() + "' made no object");
    return nullptr;
  }
  return roots.front();
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// Numbers the tree depth first. next is shared by reference, so ids don't repeat: a root with
// children A and B, where A has a child C, gives o0, A o1, C o2, B o3. The first component after
// the transform of o1 is o1.c1.
void AssignIds(const GameObject& g, WriteContext& ctx, int& next) {
  const std::string id = "o" + std::to_string(next++);
  ctx.Assign(g, id);
  const auto& components = g.components();
  for (std::size_t c = 0; c < components.size(); ++c)
    ctx.Assign(*components[c], c == 0 ? id + ".transform" : id + ".c" + std::to_string(c));
  for (const Transform* child : g.transform().children()) AssignIds(child->gameObject(), ctx, next);
}

// Writes an object and, recursively, its children. Active state, tag and layer are written only
// when they differ from the defaults in ObjectPrototype, which the reader fills in for absent
// members.
Json WriteObject(const GameObject& g, WriteContext& ctx) {
  Json o = Json::object();
  o["id"] = ctx.IdOf(&g);
  o["name"] = g.name();
  if (!g.activeSelf()) o["active"] = false;
  if (g.tag() != "Untagged") o["tag"] = g.tag();
  if (g.layer() != 0) o["layer"] = g.layer();
  const TemplateRegistry& registry = ctx.registry();
  const ComponentType* transformType = registry.TypeOf(g.transform());
  // An unregistered transform type is written as a plain Transform, with that type's fields.
  if (transformType == nullptr) transformType = registry.Find(typeid(Transform));
  Json t = Json::object();
  // The type is left out for a plain Transform because ReadPlacement assumes it.
  if (transformType->type != typeid(Transform)) t["type"] = transformType->name;
  transformType->fields.Write(g.transform(), ctx, t);
  o["transform"] = t;
  Json components = Json::array();
  const auto& list = g.components();
  // Starts at 1 because entry 0 is the transform, already written above.
  for (std::size_t c = 1; c < list.size(); ++c) {
    const Component& component = *list[c];
    const ComponentType* type = registry.TypeOf(component);
    // ReadComponent would refuse such a type, so writing it would make the whole template
    // unreadable.
    if (type == nullptr || !type->add) {
      ctx.Warn("object '" + g.name() + "': a component of type " + Demangle(typeid(component).name()) +
               " is not registered and was left out");
      continue;
    }
    Json entry = Json::object();
    entry["type"] = type->name;
    entry["id"] = ctx.IdOf(&component);
    if (!component.enabled()) entry["enabled"] = false;
    type->fields.Write(component, ctx, entry);
    components.push_back(std::move(entry));
  }
  if (!components.empty()) o["components"] = std::move(components);
  Json children = Json::array();
  for (const Transform* child : g.transform().children()) children.push_back(WriteObject(child->gameObject(), ctx));
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

}  // namespace

Json WriteTemplate(const GameObject& root, const TemplateRegistry& registry, std::vector<std::string>* warnings) {
  WriteContext ctx(registry);
  int next = 0;
  // Ids must be given out for the whole tree first, since a field written early may refer to an
  // object further down.
  AssignIds(root, ctx, next);
  Json document = Json::object();
  // The only format number the reader accepts.
  document["format"] = 1;
  document["root"] = WriteObject(root, ctx);
  // Replaces what the caller's list held rather than adding to it.
  if (warnings != nullptr) *warnings = ctx.Warnings();
  return document;
}

}  // namespace engine
