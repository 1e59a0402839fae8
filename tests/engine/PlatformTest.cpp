// The Linux platform layer: observer registration and its fixed answers.

#include "engine/Platform.h"

#include <gtest/gtest.h>

TEST (LinuxPlatform, RegistersEachObserverOnce)
{
    LinuxPlatform platform;
    PlatformObserver first, second;

    platform.addObserver (&first);
    platform.addObserver (&first);
    platform.addObserver (&second);
    EXPECT_EQ (platform.getObservers().size(), 2u);

    platform.removeObserver (&first);
    EXPECT_EQ (platform.getObservers().count (&first), 0u);
    platform.removeObserver (&first); // not registered: ignored
    EXPECT_EQ (platform.getObservers().size(), 1u);

    platform.removeAllObservers();
    EXPECT_TRUE (platform.getObservers().empty());
}

TEST (LinuxPlatform, AnswersTheDesktopLayoutAndAStableIdentifier)
{
    LinuxPlatform platform;
    EXPECT_EQ (platform.getLayoutMode(), 3);
    EXPECT_TRUE (platform.hasRecordPermission());
    EXPECT_EQ (platform.getMachineIdentifier(), "");

    platform.setMachineIdentifier ("M00-11-22-33-44-55");
    EXPECT_EQ (platform.getMachineIdentifier(), "M00-11-22-33-44-55");
    EXPECT_EQ (platform.getMachineIdentifier(), platform.getMachineIdentifier());
}
