#include "rack/FailedModules.h"

#include "model/UserFile.h"
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* loadingState = "loading";
constexpr const char* failedState = "failed";
constexpr int maxListBytes = 1024 * 1024; // far more than any folder of modules needs
constexpr int fieldCount = 5;
constexpr const char* crashFileName = ".crashed-modules.txt";

/** Tabs and line ends would break the record's line. */
juce::String oneLine (const juce::String& text)
{
    return text.replaceCharacters ("\t\r\n", "   ");
}

/** A module's path on one line, every character kept: a file may be named with any of them. */
juce::String escapePath (const juce::String& path)
{
    return path.replace ("\\", "\\\\").replace ("\t", "\\t").replace ("\r", "\\r").replace ("\n", "\\n");
}

juce::String unescapePath (const juce::String& field)
{
    juce::String path;

    for (auto p = field.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;

        if (c == '\\' && ! (p + 1).isEmpty())
        {
            const auto next = *++p;
            c = next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }

        path += c;
    }

    return path;
}
} // namespace

FailedModules::FailedModules (juce::File listFile)
    : file (std::move (listFile))
{
}

juce::String FailedModules::describeRefusal (const juce::File& module, const juce::String& reason)
{
    return module.getFileName() + " failed before (" + reason + ") and is not loaded again until it changes";
}

juce::File FailedModules::listFileIn (const juce::File& modulesFolder)
{
    return modulesFolder.getChildFile (".failed-modules.txt");
}

FailedModules::Record FailedModules::recordOf (const juce::File& module)
{
    Record record;
    record.path = module.getFullPathName();
    record.size = module.getSize();
    record.time = module.getLastModificationTime().toMilliseconds();
    return record;
}

juce::File FailedModules::crashFileIn (const juce::File& modulesFolder)
{
    return modulesFolder.getChildFile (crashFileName);
}

int FailedModules::openCrashRecord (const juce::File& modulesFolder)
{
    static std::map<juce::String, int> opened; // message thread; kept open for the fault handler
    const auto path = crashFileIn (modulesFolder).getFullPathName();

    if (const auto found = opened.find (path); found != opened.end())
        return found->second;

    // Never through a link, never a pipe or a device: the handler's one write must not block.
    int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                             S_IRUSR | S_IWUSR);
    struct stat status;

    if (descriptor >= 0 && (fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode)))
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (descriptor >= 0)
        opened[path] = descriptor;

    return descriptor;
}

std::string FailedModules::crashLineFor (const juce::File& module)
{
    auto record = recordOf (module);
    record.reason = crashedWhileRunning;
    return lineOf (record).toStdString();
}

juce::String FailedModules::lineOf (const Record& r)
{
    juce::String line;
    line << (r.loading ? loadingState : failedState) << "\t" << r.size << "\t" << r.time << "\t" << escapePath (r.path)
         << "\t" << oneLine (r.reason) << "\n";
    return line;
}

juce::Array<FailedModules::Record> FailedModules::read() const
{
    juce::Array<Record> records;

    if (file != juce::File())
    {
        readRecords (file, records);
        readRecords (file.getSiblingFile (crashFileName), records);
    }

    return records;
}

void FailedModules::readRecords (const juce::File& from, juce::Array<Record>& records)
{
    juce::String text, problem;

    if (! from.existsAsFile() || ! UserFile::readText (from, maxListBytes, text, problem))
        return;

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() != fieldCount || (fields[0] != loadingState && fields[0] != failedState)
            || ! fields[1].containsOnly ("0123456789") || ! fields[2].containsOnly ("-0123456789")
            || ! juce::File::isAbsolutePath (fields[3]))
            continue;

        Record record;
        record.loading = fields[0] == loadingState;
        record.size = fields[1].getLargeIntValue();
        record.time = fields[2].getLargeIntValue();
        record.path = unescapePath (fields[3]);
        record.reason = fields[4];
        records.add (record);
    }
}

void FailedModules::write (const juce::Array<Record>& records) const
{
    if (file == juce::File())
        return;

    if (records.isEmpty())
    {
        file.deleteFile();
        return;
    }

    juce::String text;

    for (const auto& r : records)
        text << lineOf (r);

    WholeFile::writeText (file, text);
}

void FailedModules::replace (const juce::File& module, const Record* with)
{
    auto records = read();
    const auto path = module.getFullPathName();

    for (int i = records.size(); --i >= 0;)
        if (records.getReference (i).path == path)
            records.remove (i);

    if (with != nullptr)
        records.add (*with);

    write (records);
}

juce::String FailedModules::reasonFor (const juce::File& module) const
{
    const auto now = recordOf (module);

    for (const auto& r : read())
        if (r.path == now.path && r.size == now.size && r.time == now.time)
            return r.loading ? juce::String (endedWhileLoading) : r.reason;

    return {};
}

void FailedModules::beginLoad (const juce::File& module)
{
    auto record = recordOf (module);
    record.loading = true;
    replace (module, &record);
}

void FailedModules::endLoad (const juce::File& module, const juce::String& fault)
{
    if (fault.isNotEmpty())
        markFailed (module, fault);
    else
        replace (module, nullptr);
}

void FailedModules::markFailed (const juce::File& module, const juce::String& reason)
{
    auto record = recordOf (module);
    record.reason = reason.isNotEmpty() ? reason : juce::String ("it failed");
    replace (module, &record);
}
