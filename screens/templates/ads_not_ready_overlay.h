#pragma once
// AdsNotReadyOverlay: tells the player that no rewarded video is available; it opens and closes
// as every overlay does (its close button closes it).

#include "navigation/overlay_view.h"

namespace TovanTemplates {

class AdsNotReadyOverlay : public TovanNavigation::OverlayView {};

}  // namespace TovanTemplates
