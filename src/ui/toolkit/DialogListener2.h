#pragma once

// Told which button of a message box was pressed, so that a page can act on the user's answer to a
// question it asked through the main window (MainWindow::showMessageBox). Message thread only.

class DialogListener2
{
public:
    /** The result of the first button ("OK"). */
    static constexpr int firstButtonResult = 0;

    /** The result of any other button ("Cancel"). */
    static constexpr int otherButtonResult = 1;

    virtual ~DialogListener2();

    /** A button of the box opened with this dialog id was pressed; the box closes right after. */
    virtual void dialogFinished (int dialogId, int result) = 0;
};
