#pragma once
// LoadingOverlay: shown while something is awaited (a rewarded video, an async popup's content);
// it opens and closes as every overlay does.

#include "navigation/overlay_view.h"

namespace TovanTemplates {

class LoadingOverlay : public TovanNavigation::OverlayView {};

}  // namespace TovanTemplates
