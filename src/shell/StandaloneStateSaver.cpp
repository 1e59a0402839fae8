#include "shell/StandaloneStateSaver.h"

StandaloneStateSaver::StandaloneStateSaver (CorvellaInterface& controllerToWatch, std::function<void()> save)
    : controller (controllerToWatch),
      saveState (std::move (save))
{
    controller.addObserver (this);
}

StandaloneStateSaver::~StandaloneStateSaver()
{
    controller.removeObserver (this);
}

void StandaloneStateSaver::patchChosen (const juce::String&)
{
    if (saveState)
        saveState();
}
