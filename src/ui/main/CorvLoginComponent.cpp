#include "ui/main/CorvLoginComponent.h"

#include "ui/toolkit/MainWindow.h"

CorvLoginComponent::CorvLoginComponent (MainWindow& window, TarvexClient& clientToUse)
    : LoginComponent (window.getStyle(), clientToUse),
      mainWindow (window)
{
}

CorvLoginComponent::~CorvLoginComponent() = default;

void CorvLoginComponent::show (MainWindow& window, TarvexClient& client)
{
    window.showDialog (dialogTitle, std::make_unique<CorvLoginComponent> (window, client), "Cancel", false, pageColour,
                       dialogHeightFactor);

    if (! client.hasServerKey())
        client.sendHello();
}

void CorvLoginComponent::closeLogin()
{
    mainWindow.closeDialog();
}

void CorvLoginComponent::showUnknownTicket()
{
    mainWindow.showInfoBox ("Unknown ticket", "Copy-paste the ticket that was sent to your email");
}
