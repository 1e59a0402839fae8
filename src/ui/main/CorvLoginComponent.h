#pragma once

// The login page as the program shows it: a LoginComponent in the main window's dialog titled
// "Authenticate" (button "Cancel", not closed by a click on the shade), closed through the window,
// reporting an unknown ticket in an info box. show() opens it for the client of the page that
// asks (the updates page) and says hello to the server when the client has no server key yet.
//
// Message thread only.

#include "ui/main/LoginComponent.h"

class MainWindow;

class CorvLoginComponent : public LoginComponent
{
public:
    static constexpr const char* dialogTitle = "Authenticate";
    static constexpr float dialogHeightFactor = 1.0f;

    /** The window and the client must outlive the page. */
    CorvLoginComponent (MainWindow& mainWindow, TarvexClient& client);
    ~CorvLoginComponent() override;

    /** Shows a new page for the client in the window's dialog; then, without a server key, the
        client's hello. */
    static void show (MainWindow& mainWindow, TarvexClient& client);

    void closeLogin() override;
    void showUnknownTicket() override;

private:
    MainWindow& mainWindow;
};
