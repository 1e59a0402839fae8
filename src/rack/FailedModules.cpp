#include "rack/FailedModules.h"

#include "model/UserFile.h"
#include "platform/WholeFile.h"

namespace
{
constexpr const char* loadingState = "loading";
constexpr const char* failedState = "failed";
constexpr int maxListBytes = 1024 * 1024; // far more than any folder of modules needs
constexpr int fieldCount = 5;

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

juce::Array<FailedModules::Record> FailedModules::read() const
{
    juce::Array<Record> records;

    juce::String text, problem;

    if (file == juce::File() || ! UserFile::readText (file, maxListBytes, text, problem))
        return records;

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

    return records;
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
        text << (r.loading ? loadingState : failedState) << "\t" << r.size << "\t" << r.time << "\t"
             << escapePath (r.path) << "\t" << oneLine (r.reason) << "\n";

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
