// The standalone edition's entry point. Started by the plug-in scanner with "version" or "scan", it
// runs that child mode (ScannerChild) and ends without opening a window; otherwise it starts the
// standalone application (StandaloneApp) around the plug-in as usual.

#include "rack/scanner/ScannerChild.h"

#include <juce_events/juce_events.h>

// The standalone application (StandaloneApp.cpp).
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (ScannerChild::isChildMode (arguments))
        return ScannerChild::run (arguments);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
