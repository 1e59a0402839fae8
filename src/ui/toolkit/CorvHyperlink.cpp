#include "ui/toolkit/CorvHyperlink.h"

#include "platform/DesktopLauncher.h"

void CorvHyperlink::clicked()
{
    // An empty address means the link only reaches its listeners.
    const auto& url = getURL();

    if (url.toString (true).isNotEmpty())
        DesktopLauncher::openWebPage (url);
}
