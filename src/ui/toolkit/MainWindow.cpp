/*
 * Finds the window that shows a component, testing the component itself first because JUCE's
 * parent search skips it.
 */
#include "ui/toolkit/MainWindow.h"

MainWindow::MainWindow (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::findFor (juce::Component& component)
{
    if (auto* window = dynamic_cast<MainWindow*> (&component))
        return window;

    return component.findParentComponentOfClass<MainWindow>();
}
