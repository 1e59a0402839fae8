#include "online/UpdateEndpoints.h"

#include "online/UpdateCheckerThread.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* httpScheme = "http://";
constexpr const char* overrideHost = "127.0.0.1";
constexpr const char* bankArchiveSuffix = ".zip";
constexpr const char* bankNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _.-";
constexpr const char* hostCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";
constexpr int portDigits = 5;
constexpr int highestPort = 65535;

juce::String environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? juce::String() : juce::String::fromUTF8 (value);
}
} // namespace

UpdateEndpoints UpdateEndpoints::maker()
{
    UpdateEndpoints result;
    result.versionFileUrl = juce::String (httpScheme) + makerUpdateHost + UpdateCheckerThread::versionFilePath;
    result.allowedHosts.add (makerUpdateHost);
    return result;
}

UpdateEndpoints UpdateEndpoints::none()
{
    UpdateEndpoints result;
    result.loopbackOverride = true;
    return result;
}

bool UpdateEndpoints::forLoopback (const juce::String& baseUrl, UpdateEndpoints& result)
{
    const juce::String prefix = juce::String (httpScheme) + overrideHost + ":";

    if (! baseUrl.startsWith (prefix))
        return false;

    auto port = baseUrl.substring (prefix.length());

    if (port.endsWithChar ('/'))
        port = port.dropLastCharacters (1);

    if (port.isEmpty() || port.length() > portDigits || ! port.containsOnly ("0123456789") || port.getIntValue() < 1
        || port.getIntValue() > highestPort)
        return false;

    const auto host = juce::String (overrideHost) + ":" + port;
    result = {};
    result.versionFileUrl = juce::String (httpScheme) + host + UpdateCheckerThread::versionFilePath;
    result.allowedHosts.add (host);
    result.loopbackOverride = true;
    return true;
}

UpdateEndpoints UpdateEndpoints::fromEnvironment (juce::String& problem)
{
    const auto overrideUrl = environmentValue (overrideVariable);
    auto result = maker();

    if (overrideUrl.isEmpty())
        return result;

    if (! forLoopback (overrideUrl, result))
    {
        problem = juce::String (overrideVariable) + " refused (only http://127.0.0.1:PORT/): " + overrideUrl
                  + "; no update check";
        return none();
    }

    result.offeredBank = environmentValue (offeredBankVariable);
    return result;
}

bool UpdateEndpoints::isBareHost (const juce::String& hostAndPort)
{
    const auto host = hostAndPort.upToFirstOccurrenceOf (":", false, false);
    const auto hasPort = hostAndPort.containsChar (':');
    const auto port = hostAndPort.fromFirstOccurrenceOf (":", false, false);

    if (host.isEmpty() || ! host.containsOnly (hostCharacters))
        return false;

    return ! hasPort
           || (port.isNotEmpty() && port.length() <= portDigits && port.containsOnly ("0123456789")
               && port.getIntValue() >= 1 && port.getIntValue() <= highestPort);
}

bool UpdateEndpoints::acceptsServer (const juce::String& server) const
{
    return isBareHost (server) && allowedHosts.contains (server, true);
}

bool UpdateEndpoints::acceptsBankDownload (const juce::String& url) const
{
    if (! url.startsWith (httpScheme))
        return false;

    const auto rest = url.substring ((int) std::strlen (httpScheme));
    const auto slash = rest.indexOfChar ('/');

    if (slash <= 0 || ! acceptsServer (rest.substring (0, slash)))
        return false;

    const auto path = rest.substring (slash);

    if (path.containsAnyOf ("?#\\") || ! path.endsWithIgnoreCase (bankArchiveSuffix))
        return false;

    return isValidBankName (bankNameOf (fileNameOf (path)));
}

bool UpdateEndpoints::isValidBankName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= maxBankNameLength && ! name.startsWithChar ('.')
           && name.containsOnly (bankNameCharacters);
}

juce::String UpdateEndpoints::fileNameOf (const juce::String& urlOrPath)
{
    return urlOrPath.fromLastOccurrenceOf ("/", false, false);
}

juce::String UpdateEndpoints::bankNameOf (const juce::String& fileName)
{
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, true) : fileName;
}
