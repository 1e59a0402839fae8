#include "ui/toolkit/FullOverlayComponent.h"

FullOverlayComponent::~FullOverlayComponent() = default;
