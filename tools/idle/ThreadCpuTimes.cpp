#include "ThreadCpuTimes.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
const std::string taskFolder = "/proc/self/task/";

std::string readFirstLine (const std::string& path)
{
    std::ifstream file (path);
    std::string line;
    std::getline (file, line);
    return line;
}

/** utime + stime of a task's stat line, in seconds; the fields after the parenthesised name are
    counted from the closing parenthesis, since the name may hold spaces. */
double secondsFromStat (const std::string& statLine)
{
    const auto close = statLine.rfind (')');

    if (close == std::string::npos)
        return 0.0;

    std::istringstream fields (statLine.substr (close + 1));
    std::string field;
    constexpr int utimeField = 12; // counted from the state field after the name
    double ticks = 0.0;

    for (int index = 1; fields >> field; ++index)
    {
        if (index == utimeField || index == utimeField + 1)
            ticks += std::strtod (field.c_str(), nullptr);

        if (index == utimeField + 1)
            break;
    }

    return ticks / (double) sysconf (_SC_CLK_TCK);
}

double taskSeconds (const std::string& folder)
{
    // schedstat's first field: nanoseconds on the CPU.
    const auto schedstat = readFirstLine (folder + "/schedstat");

    if (! schedstat.empty())
        return std::strtod (schedstat.c_str(), nullptr) * 1.0e-9;

    return secondsFromStat (readFirstLine (folder + "/stat"));
}
} // namespace

ThreadCpuSnapshot takeThreadCpuSnapshot()
{
    ThreadCpuSnapshot snapshot;
    auto* tasks = opendir (taskFolder.c_str());

    if (tasks == nullptr)
        return snapshot;

    while (const auto* entry = readdir (tasks))
    {
        const auto tid = (pid_t) std::atoi (entry->d_name);

        if (tid <= 0)
            continue;

        const auto folder = taskFolder + entry->d_name;
        snapshot[tid] = { readFirstLine (folder + "/comm"), taskSeconds (folder) };
    }

    closedir (tasks);
    return snapshot;
}

pid_t currentThreadId()
{
    return (pid_t) syscall (SYS_gettid);
}
