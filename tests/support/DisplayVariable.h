#pragma once

// Points DISPLAY at another X server for as long as it lives, and puts it back (or unsets it)
// afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace fixtures
{
class DisplayVariable
{
public:
    explicit DisplayVariable (const std::string& name)
    {
        if (const char* old = std::getenv ("DISPLAY"); old != nullptr)
            previous = old;

        setenv ("DISPLAY", name.c_str(), 1);
    }

    ~DisplayVariable()
    {
        if (previous.has_value())
            setenv ("DISPLAY", previous->c_str(), 1);
        else
            unsetenv ("DISPLAY");
    }

    DisplayVariable (const DisplayVariable&) = delete;
    DisplayVariable& operator= (const DisplayVariable&) = delete;

private:
    std::optional<std::string> previous;
};
} // namespace fixtures
