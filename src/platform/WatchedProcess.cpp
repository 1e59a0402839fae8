/*
 * Runs one child process at a time and tracks how it ends. start() spawns it with its standard
 * streams on /dev/null, and poll() collects its exit without blocking; waitFor() and kill() both
 * build on poll(). The pid is valid only while the state is running, since a collected child's
 * number can be given to another process. The destructor kills a child that is still running.
 */
#include "platform/WatchedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

WatchedProcess::~WatchedProcess()
{
    kill();
}

bool WatchedProcess::start (const juce::StringArray& arguments)
{
    // posix_spawn takes argv[0] as a path and does not search PATH, hence the absolute path.
    if (state == State::running || arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        return false;

    // The texts live until posix_spawn has copied them into the child.
    std::vector<std::string> texts;

    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    // Filled only once texts is complete: a growing vector moves its strings, and pointers to
    // short ones would dangle.
    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    bool ready = true;

    for (const int descriptor : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        ready = ready
                && posix_spawn_file_actions_addopen (&actions, descriptor, "/dev/null",
                                                     descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0)
                       == 0;

    pid_t child = 0;
    const bool started = ready && posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! started)
        return false;

    pid = child;
    state = State::running;
    exitCode = signalNumber = 0;
    return true;
}

WatchedProcess::State WatchedProcess::poll()
{
    if (state != State::running)
        return state;

    int status = 0;
    pid_t ended = 0;

    // WNOHANG makes waitpid return 0 at once while the child runs; a call interrupted by a signal
    // is repeated.
    while ((ended = ::waitpid (pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }

    if (ended == 0)
        return state;

    if (ended < 0)
    {
        // Collected elsewhere (a handler that reaps every child): how it ended is not known.
        state = State::exited;
        exitCode = -1;
    }
    else if (WIFSIGNALED (status))
    {
        state = State::signalled;
        signalNumber = WTERMSIG (status);
    }
    else if (WIFEXITED (status))
    {
        state = State::exited;
        exitCode = WEXITSTATUS (status);
    }
    else
    {
        return state; // stopped or continued: still there
    }

    pid = 0;
    return state;
}

WatchedProcess::State WatchedProcess::waitFor (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    // A timeout of zero or less never sleeps; otherwise the wait can overrun by about one poll
    // interval.
    while (poll() == State::running && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (pollIntervalMs);

    // Catches a child that ended during the last sleep.
    return poll();
}

void WatchedProcess::kill()
{
    // Polling first collects a child that has already ended, so its real exit code or signal is
    // kept.
    if (poll() != State::running)
        return;

    ::kill (pid, SIGKILL);
    int status = 0;

    // Blocks until the killed child is collected, so that no zombie stays behind.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    state = State::signalled;
    signalNumber = SIGKILL;
    pid = 0;
}

// SIGKILL gives "SIGKILL", from the abbreviation "KILL"; a number without an abbreviation is given
// as digits.
juce::String WatchedProcess::describeSignal (int signal)
{
    if (const char* name = sigabbrev_np (signal))
        return "SIG" + juce::String (name);

    return "signal " + juce::String (signal);
}
