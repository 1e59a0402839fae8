// pelvanore_loopback_server: the tests' stand-in for the download server, on 127.0.0.1 at a
// port the system chooses, for runs of the download client by hand. It prints its base URL and
// serves until its standard input closes (Ctrl-D) or it receives SIGINT or SIGTERM.
//
//   pelvanore_loopback_server [--hello valid|short|long|y-one|zeros|non-canonical|oversized|empty]
//                             [--behaviour answer|stall|drip|drip-no-length|cut-short|close|redirect|
//                                         no-length|chunked]
//                             [--ms MILLISECONDS] [--ticket TICKET]... [--busy]
//                             [--file PATH CONTENT]... [--renew-bytes N] [--update-file FILE]
//                             [--bank NAME FILE]... [--user-file PATH FILE]...
//
// --update-file serves FILE's bytes as the version file, "/downloads/updateinfo.json" (the
// address it prints), for runs of the update checker; every "@BASE@" in it becomes the server's base
// URL and every "@HOST@" its host and port, so that the file can name the server and its banks. --bank serves FILE's bytes as "/banks/" + NAME,
// a sample bank's download; --user-file serves FILE's bytes as the user file PATH (a ticket's
// download, "/user/<ticket>/" + PATH).

#include "support/LoopbackServer.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <map>

namespace
{
volatile std::sig_atomic_t signalled = 0;

void onSignal (int)
{
    signalled = 1;
}

int usage (const char* problem)
{
    std::cerr << "pelvanore_loopback_server: " << problem << "\n"
              << "usage: pelvanore_loopback_server [--hello KIND] [--behaviour KIND] [--ms N] [--ticket T]... "
                 "[--busy] [--file PATH CONTENT]... [--renew-bytes N] [--update-file FILE] [--bank NAME FILE]... "
                 "[--user-file PATH FILE]...\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    using Server = fixtures::LoopbackServer;

    const std::map<std::string, Server::HelloReply> helloKinds {
        { "valid", Server::HelloReply::validKey },      { "short", Server::HelloReply::shortKey },
        { "long", Server::HelloReply::longKey },        { "y-one", Server::HelloReply::yOneKey },
        { "zeros", Server::HelloReply::allZeroKey },    { "non-canonical", Server::HelloReply::nonCanonical },
        { "oversized", Server::HelloReply::oversized }, { "empty", Server::HelloReply::empty },
    };

    const std::map<std::string, Server::Behaviour> behaviours {
        { "answer", Server::Behaviour::answer },      { "stall", Server::Behaviour::stall },
        { "drip", Server::Behaviour::drip },          { "drip-no-length", Server::Behaviour::dripWithoutLength },
        { "cut-short", Server::Behaviour::cutShort }, { "close", Server::Behaviour::closeWithoutReply },
        { "redirect", Server::Behaviour::redirect },  { "no-length", Server::Behaviour::noLength },
        { "chunked", Server::Behaviour::chunked },
    };

    Server server;
    auto behaviour = Server::Behaviour::answer;
    int milliseconds = 100;
    auto servesUpdateFile = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto hasValue = i + 1 < argc;

        if (option == "--hello" && hasValue && helloKinds.count (argv[i + 1]) != 0)
            server.setHelloReply (helloKinds.at (argv[++i]));
        else if (option == "--behaviour" && hasValue && behaviours.count (argv[i + 1]) != 0)
            behaviour = behaviours.at (argv[++i]);
        else if (option == "--ms" && hasValue)
            milliseconds = std::max (0, std::atoi (argv[++i]));
        else if (option == "--ticket" && hasValue)
            server.addTicket (argv[++i]);
        else if (option == "--busy")
            server.setBusy (true);
        else if (option == "--file" && i + 2 < argc)
        {
            server.setUserFile (argv[i + 1], argv[i + 2]);
            i += 2;
        }
        else if (option == "--renew-bytes" && hasValue)
            server.setRenewReplyBytes (std::atoi (argv[++i]));
        else if (option == "--update-file" && hasValue)
        {
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
            juce::MemoryBlock content;

            if (! file.loadFileAsData (content))
                return usage (("cannot read the update file " + file.getFullPathName()).toRawUTF8());

            const auto text =
                juce::String::fromUTF8 (static_cast<const char*> (content.getData()), (int) content.getSize())
                    .replace ("@BASE@", server.getBaseUrl())
                    .replace ("@HOST@", server.getBaseUrl().fromFirstOccurrenceOf ("//", false, false));
            server.setUpdateFile (text.toStdString());
            servesUpdateFile = true;
        }
        else if ((option == "--bank" || option == "--user-file") && i + 2 < argc)
        {
            juce::MemoryBlock content;
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 2]));

            if (! file.loadFileAsData (content))
                return usage (("cannot read " + file.getFullPathName()).toRawUTF8());

            const std::string bytes (static_cast<const char*> (content.getData()), content.getSize());

            if (option == "--bank")
                server.setBank (argv[i + 1], bytes);
            else
                server.setUserFile (argv[i + 1], bytes);

            i += 2;
        }
        else
            return usage (("unknown or incomplete option " + option).c_str());
    }

    server.setBehaviour (behaviour, milliseconds);

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);

    std::cout << "listening on " << server.getBaseUrl() << std::endl;

    if (servesUpdateFile)
        std::cout << "update file at " << server.getUpdateFileUrl() << std::endl;

    // Standard input closing ends the run as a signal does.
    while (signalled == 0)
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };

        if (::poll (&input, 1, 200) > 0)
        {
            char buffer[256];
            if (::read (STDIN_FILENO, buffer, sizeof (buffer)) <= 0)
                break;
        }
    }

    server.stop();

    for (const auto& record : server.getRenewRecords())
        std::cout << "renew " << (record.sound ? "sound" : "refused") << ": " << record.plaintextBytes
                  << " plaintext bytes" << std::endl;

    std::cout << server.getRequestCount() << " requests served" << std::endl;
    return 0;
}
