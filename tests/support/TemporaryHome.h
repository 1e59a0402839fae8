#pragma once

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for as long as it lives, and
// restores both (and removes the folder) afterwards, so settings, logs and user folders of the
// code under test never reach the real home folder.

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fixtures
{
class TemporaryHome
{
public:
    TemporaryHome()
        : home (makeTemporaryFolder ("pelvanore-home-"))
    {
        savedHome = read ("HOME");
        savedConfig = read ("XDG_CONFIG_HOME");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", getConfigFolder().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        restore ("HOME", savedHome);
        restore ("XDG_CONFIG_HOME", savedConfig);
        home.deleteRecursively();
    }

    const juce::File& getHome() const noexcept { return home; }
    juce::File getConfigFolder() const { return home.getChildFile (".config"); }

    /** Where the program keeps its settings, log and user folders. */
    juce::File getMakerFolder() const { return getConfigFolder().getChildFile ("Pelvanore"); }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    static std::optional<std::string> read (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    juce::File home;
    std::optional<std::string> savedHome, savedConfig;
};
} // namespace fixtures
