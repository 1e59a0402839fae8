#pragma once

// A page that counts the main window's ticks: each tick updates the page it shows.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

namespace fixtures
{
class CountingPage : public CorvComponent
{
public:
    CountingPage (UiStyle& styleToUse, int& updateCount)
        : CorvComponent (styleToUse),
          updates (updateCount)
    {
    }

    void update() override { ++updates; }

private:
    int& updates;
};
} // namespace fixtures
