#pragma once

// A test that sends real X keys to windows made over the fake collaborators of the user interface
// (UiContextFixture.h): its context, styled for the test display. Skipped as StyledXKeysTest is.

#include "support/UiContextFixture.h"
#include "support/XKeys.h"

namespace fixtures
{
class MainWindowXKeysTest : public StyledXKeysTest
{
protected:
    FakeUiCollaborators fakes;
    UiContext context { fakes.makeContext (style) };
};
} // namespace fixtures
