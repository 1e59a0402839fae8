#include "ui/toolkit/MainWindow.h"

MainWindow::MainWindow (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
}

MainWindow::~MainWindow() = default;
