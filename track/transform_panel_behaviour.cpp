/*
 * Turns presses on three buttons into a broadcast of the chosen body state. Clicks and a full
 * reset both pass through Select, which broadcasts the state and then repaints the three images.
 * OnEnable finds and connects the buttons, and OnDisable drops those connections. Hiding the
 * button group only deactivates a child, so the panel itself stays enabled and its listeners stay
 * connected.
 */
#include "track/transform_panel_behaviour.h"

#include "platform/core/transform.h"
#include "platform/core/world.h"

#if RUNNER_CREATIVE_TOOLS
#include "platform/device/backend_events_module.h"
#endif

void TransformPanelBehaviour::TransformToSkinny() { Select(CharacterState::Skinny); }
void TransformPanelBehaviour::TransformToFit() { Select(CharacterState::Fit); }
void TransformPanelBehaviour::TransformToFat() { Select(CharacterState::Fat); }

// No gate: every press goes out, and the runner ignores a press of the state it is in.
void TransformPanelBehaviour::Select(CharacterState state) {
  CharacterStateChanged.Invoke(state);
  HighlightButton(state);
}

void TransformPanelBehaviour::HighlightButton(CharacterState state) {
  // Each image compares its own state with the chosen one, so a single pass sets the new mark and
  // clears the old: for Fit, the fit image gets the green sprite and the other two the blue.
  const auto mark = [this, state](const engine::Ref<engine::Image>& image, CharacterState own) {
    if (engine::Image* img = image.Get()) img->SetSprite(state == own ? _greenButtonImg : _blueButtonImg);
  };
  mark(_skinnyButtonImg, CharacterState::Skinny);
  mark(_fitButtonImg, CharacterState::Fit);
  mark(_fatButtonImg, CharacterState::Fat);
}

void TransformPanelBehaviour::ResetTransformPanel(bool onlyHideButton) {
  if (engine::GameObject* group = ButtonGroup()) group->SetActive(false);
  // Takes the same route as a click, so handlers hear Skinny even when it was already selected.
  if (!onlyHideButton) TransformToSkinny();
}

void TransformPanelBehaviour::ShowContent() {
  if (engine::GameObject* group = ButtonGroup()) group->SetActive(true);
}

engine::GameObject* TransformPanelBehaviour::ButtonGroup() const {
  const auto& children = transform().children();
  // Relies on child order: an object placed ahead of the group would be hidden and shown in its
  // place.
  return children.empty() ? nullptr : &children.front()->gameObject();
}

engine::RectTransform* TransformPanelBehaviour::FindButtonRect(const engine::World& world, CharacterState state) {
  const auto* panel = world.FindObjectOfType<TransformPanelBehaviour>();
  const engine::Button* button = panel != nullptr ? panel->ButtonOf(state) : nullptr;
  // Also null when the button's transform is not a RectTransform.
  return button != nullptr ? dynamic_cast<engine::RectTransform*>(&button->transform()) : nullptr;
}

engine::Button* TransformPanelBehaviour::ButtonOf(CharacterState state) const {
  // Starts from the Skinny pair, so only Fit and Fat need a branch.
  const engine::Ref<engine::Button>* button = &_skinnyButton;
  const engine::Ref<engine::Image>* image = &_skinnyButtonImg;
  if (state == CharacterState::Fit) {
    button = &_fitButton;
    image = &_fitButtonImg;
  } else if (state == CharacterState::Fat) {
    button = &_fatButton;
    image = &_fatButtonImg;
  }
  if (engine::Button* b = button->Get()) return b;
  const engine::Image* img = image->Get();
  return img != nullptr ? img->GetComponent<engine::Button>() : nullptr;
}

// Templates cannot name a method as a click listener, so the panel wires its buttons itself.
void TransformPanelBehaviour::OnEnable() {
  const auto wire = [this](CharacterState state, void (TransformPanelBehaviour::*press)()) {
    engine::Button* button = ButtonOf(state);
    // A missing button leaves its subscription empty and doesn't keep the others from being wired.
    if (button == nullptr) return engine::ScopedSubscription{};
    // The listener holds a bare this, so it must not outlast the panel; OnDisable resets the
    // subscription that keeps it connected.
    return button->ConnectListener([this, press] { (this->*press)(); });
  };
  skinnyClick_ = wire(CharacterState::Skinny, &TransformPanelBehaviour::TransformToSkinny);
  fitClick_ = wire(CharacterState::Fit, &TransformPanelBehaviour::TransformToFit);
  fatClick_ = wire(CharacterState::Fat, &TransformPanelBehaviour::TransformToFat);
}

void TransformPanelBehaviour::OnDisable() {
  skinnyClick_.Reset();
  fitClick_.Reset();
  fatClick_.Reset();
}

#if RUNNER_CREATIVE_TOOLS
void TransformPanelBehaviour::Update() {
  if (world().Module<engine::BackendEventsModule>().input().GetKeyDown(engine::KeyCode::F5)) ToggleWhiteSprite();
}

// One art set shows at a time: the white one while _isWhiteSprite, else the normal one.
void TransformPanelBehaviour::ToggleWhiteSprite() {
  // The first F5 shows the white art and hides the normal art, the second reverses it. Nothing
  // here applies the flag before then, so the template's own active states decide what shows at
  // first.
  _isWhiteSprite = !_isWhiteSprite;
  for (const auto* art : {&_skinnyWhite, &_fitWhite, &_fatWhite})
    if (engine::GameObject* g = art->Get()) g->SetActive(_isWhiteSprite);
  for (const auto* art : {&_skinnyRender, &_fitRender, &_fatRender})
    if (engine::GameObject* g = art->Get()) g->SetActive(!_isWhiteSprite);
}
#endif
