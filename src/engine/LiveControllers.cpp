#include "engine/LiveControllers.h"

#include "engine/ProcessValues.h"
#include "platform/CrashHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
/** The controllers alive, oldest first, and the crash log: one set per library. */
struct Registry
{
    std::mutex lock;
    std::vector<CorvellaInterface*> alive;
    juce::String crashLogPath;
    std::atomic<int> crashLog { -1 };

    ~Registry()
    {
        if (const int descriptor = crashLog.exchange (-1); descriptor >= 0)
            ::close (descriptor);
    }

    static Registry& get()
    {
        static Registry registry;
        return registry;
    }
};
} // namespace

void LiveControllers::join (CorvellaInterface& controller, const juce::File& logFile)
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> lock (registry.lock);
    registry.alive.push_back (&controller);
    ProcessValues::currentController = &controller;

    const auto path = logFile.getFullPathName();

    if (path == registry.crashLogPath && registry.crashLog.load() >= 0)
        return;

    // Without waiting on anything but a regular file, as the log itself.
    const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);

    if (descriptor < 0)
        return;

    registry.crashLogPath = path;

    if (const int previous = registry.crashLog.exchange (descriptor); previous >= 0)
        ::close (previous);
}

bool LiveControllers::leave (CorvellaInterface& controller)
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> lock (registry.lock);
    auto& alive = registry.alive;
    alive.erase (std::remove (alive.begin(), alive.end(), &controller), alive.end());
    ProcessValues::currentController = alive.empty() ? nullptr : alive.back();
    return alive.empty();
}

int LiveControllers::getCrashLogDescriptor() noexcept
{
    return Registry::get().crashLog.load();
}

LiveControllers::Membership::Membership (CorvellaInterface& controllerToHold,
                                         juce::SystemStats::CrashHandlerFunction handler)
    : controller (controllerToHold)
{
    installCrashHandler (handler);
}

LiveControllers::Membership::~Membership()
{
    // The host may unload the library once its last instance is gone: nothing of the crash
    // handler's may be left pointing into it.
    if (leave (controller))
        removeCrashHandler();
}

void LiveControllers::Membership::join (const juce::File& logFile)
{
    LiveControllers::join (controller, logFile);
}
