// The scanner's child modes ("version", "scan") as a program of their own, for the scanner tests:
// the same code the standalone edition runs when the scanner starts it (ScannerChild).

#include "rack/scanner/ScannerChild.h"

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (! ScannerChild::isChildMode (arguments))
        return ScannerChild::exitBadArguments;

    return ScannerChild::run (arguments);
}
