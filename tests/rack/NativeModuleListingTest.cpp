// How the catalogue lists native module files without running them, and how a module that failed
// is kept out: the listing reads each file's exports (never its code), describes it as a load
// would, skips a module that faulted or ended the program while it was being loaded, and the
// factory refuses such a module until its file changes.

#include "effects/native/NativeModuleLibrary.h"
#include "effects/native/NativeModuleLoader.h"
#include "rack/BuiltInModules.h"
#include "rack/FailedModules.h"
#include "rack/ModuleCatalogue.h"
#include "rack/NativeEffectModules.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

struct ListingContext
{
    ListingContext()
    {
        context.userFolder = [this] (const juce::String& name) {
            return name == nativeModulesFolderName ? modules.get() : juce::File();
        };
        context.log = [this] (const juce::String& text) { log.add (text); };
    }

    /** The hostile module's folder as the modules folder. */
    void useModulesFolderOf (const fixtures::HostileModule& hostile)
    {
        context.userFolder = [&hostile] (const juce::String& name) {
            return name == nativeModulesFolderName ? hostile.folder.get() : juce::File();
        };
    }

    juce::Array<juce::PluginDescription> list()
    {
        Lists lists;
        getModuleRegistry().runCatalogueStep (Step::nativeModules, lists, context);
        return lists.lists[(size_t) List::effects].getTypes();
    }

    VSTHostProcessor::Ptr make (const juce::File& file, juce::String& error)
    {
        juce::PluginDescription d;
        d.fileOrIdentifier = file.getFullPathName();
        d.pluginFormatName = "EQX";
        return getModuleRegistry().create (d, context, false, error);
    }

    struct Lists : public ModuleCatalogue::Target
    {
        ModuleList& getList (List l) override { return lists[(size_t) l]; }
        std::array<ModuleList, ModuleCatalogue::numLists> lists;
    };

    fixtures::ModuleFolder modules;
    ModuleContext context;
    juce::StringArray log;
};

bool sameDescription (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.name == b.name && a.descriptiveName == b.descriptiveName && a.pluginFormatName == b.pluginFormatName
           && a.category == b.category && a.manufacturerName == b.manufacturerName && a.version == b.version
           && a.fileOrIdentifier == b.fileOrIdentifier && a.lastFileModTime == b.lastFileModTime
           && a.lastInfoUpdateTime == b.lastInfoUpdateTime && a.uniqueId == b.uniqueId
           && a.isInstrument == b.isInstrument && a.numInputChannels == b.numInputChannels
           && a.numOutputChannels == b.numOutputChannels && a.hasSharedContainer == b.hasSharedContainer;
}
} // namespace

TEST (NativeModuleListing, DescribesEachModuleAsItsLoadedEffectWouldWithoutRunningIt)
{
    ListingContext c;
    const auto warm = c.modules.copy ("Warm", "Warm.so");
    const auto exiting = c.modules.copy ("ExitOnLoad", "Exiting.so"); // loading it would end this test

    const auto listed = c.list();
    ASSERT_EQ (listed.size(), 2) << c.log.joinIntoString ("\n");
    EXPECT_EQ (listed[0].name, "Exiting");
    EXPECT_EQ (listed[0].pluginFormatName, "EQX");

    // Nothing ran: neither library was ever mapped into the program.
    EXPECT_EQ (dlopen (exiting.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr);
    void* handle = dlopen (warm.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_EQ (handle, nullptr) << "the listing loaded the library";

    juce::String error;
    const auto loaded = loadNativeEffectModule (0, warm, error);
    ASSERT_NE (loaded, nullptr) << error;
    juce::PluginDescription fromEffect;
    loaded->fillPluginDescription (fromEffect);
    EXPECT_TRUE (sameDescription (listed[1], fromEffect));
}

TEST (NativeModuleListing, DescribesEveryKindAsItsLoadedEffectDoes)
{
    for (const auto* kind : { "kind-prepare-frame-eq", "kind-prepare-voice", "kind-prepare-voice-eq", "kind-transient",
                              "kind-frame-sample" })
    {
        SCOPED_TRACE (kind);
        ListingContext c;
        const auto file = c.modules.copy (kind, juce::String (kind) + ".so");

        const auto listed = c.list();
        ASSERT_EQ (listed.size(), 1) << c.log.joinIntoString ("\n");

        juce::String error;
        const auto loaded = loadNativeEffectModule (0, file, error);
        ASSERT_NE (loaded, nullptr) << error;
        juce::PluginDescription fromEffect;
        loaded->fillPluginDescription (fromEffect);
        EXPECT_TRUE (sameDescription (listed[0], fromEffect)) << listed[0].pluginFormatName;
    }
}

TEST (NativeModuleListing, AModuleThatEndedTheProgramWhileLoadingIsSkippedAndRefusedUntilItChanges)
{
    ListingContext c;
    const auto exiting = c.modules.copy ("ExitOnLoad", "Exiting.so");
    c.modules.copy ("Warm", "Warm.so");

    // A slot asks for the module; its load ends the program.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (
        {
            juce::String error;
            c.make (exiting, error);
        },
        testing::ExitedWithCode (71), "");

    // The next start: the listing skips it, the factory refuses it, each saying why.
    const auto listed = c.list();
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].name, "Warm");
    EXPECT_TRUE (c.log.contains ("Module skipped: Exiting.so failed before ("
                                 + juce::String (FailedModules::endedWhileLoading) + ")"))
        << c.log.joinIntoString ("\n");

    juce::String error;
    EXPECT_EQ (c.make (exiting, error), nullptr);
    EXPECT_EQ (error, "Exiting.so failed before (" + juce::String (FailedModules::endedWhileLoading)
                          + ") and is not loaded again until it changes");

    // A new build of the module is tried again.
    c.modules.copy ("Warm", "Exiting.so");
    c.log.clear();
    EXPECT_EQ (c.list().size(), 2);
    EXPECT_TRUE (c.log.isEmpty()) << c.log.joinIntoString ("\n");
}

TEST (NativeModuleListing, AModuleWhoseCodeFaultedIsSkippedFromThenOn)
{
    fixtures::HostileModule hostile (fixtures::crashInConstruct);
    ListingContext c;
    const auto file = hostile.file;
    c.useModulesFolderOf (hostile);

    // Listed while it has never run.
    EXPECT_EQ (c.list().size(), 1);

    juce::String error;
    EXPECT_EQ (c.make (file, error), nullptr);
    EXPECT_TRUE (error.contains ("crashed while loading")) << error;
    EXPECT_TRUE (NativeModuleLibrary::isQuarantined (file));

    c.log.clear();
    EXPECT_TRUE (c.list().isEmpty());
    ASSERT_EQ (c.log.size(), 1);
    EXPECT_TRUE (c.log[0].startsWith ("Module skipped: Hostile.so failed before (Hostile.so crashed while loading"))
        << c.log[0];
    EXPECT_TRUE (FailedModules (FailedModules::listFileIn (hostile.folder.get())).reasonFor (file).isNotEmpty());
}

TEST (NativeModuleListing, AModuleThatEndedTheProgramInItsPrepareIsRefusedAtTheNextStart)
{
    fixtures::HostileModule hostile (fixtures::abortInPrepare);
    ListingContext c;
    const auto file = hostile.file;
    c.useModulesFolderOf (hostile);

    // A patch puts it into a slot and the host prepares it: the abort ends the program (no guard
    // can contain it).
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (
        {
            juce::String error;

            if (auto module = c.make (file, error))
                module->prepare (44100, 512);

            std::exit (0);
        },
        testing::KilledBySignal (SIGABRT), "");

    // The next start: the patch's slot is refused with the reason, and the listing skips it.
    juce::String error;
    EXPECT_EQ (c.make (file, error), nullptr);
    EXPECT_EQ (error, "Hostile.so failed before (" + juce::String (FailedModules::endedWhileLoading)
                          + ") and is not loaded again until it changes");
    EXPECT_TRUE (c.list().isEmpty());
}

TEST (FailedModules, ARecordHoldsForTheSameFileOnlyAndDamagedLinesAreDropped)
{
    fixtures::ModuleFolder folder;
    const auto module = folder.copy ("Warm", "Warm.so");
    const auto other = folder.copy ("Warm", "Other.so");
    const auto listFile = FailedModules::listFileIn (folder.get());

    FailedModules failed (listFile);
    EXPECT_TRUE (failed.reasonFor (module).isEmpty());

    failed.beginLoad (module);
    EXPECT_EQ (FailedModules (listFile).reasonFor (module), FailedModules::endedWhileLoading);
    failed.endLoad (module, {});
    EXPECT_TRUE (failed.reasonFor (module).isEmpty());
    EXPECT_FALSE (listFile.exists());

    failed.markFailed (module, "its code faulted\tbadly\n");
    EXPECT_EQ (failed.reasonFor (module), "its code faulted badly ");
    EXPECT_TRUE (failed.reasonFor (other).isEmpty());

    listFile.appendText ("failed\tx\t1\t/a.so\tr\nnonsense\nloading\t1\t2\trelative.so\tr\n");
    EXPECT_EQ (failed.reasonFor (module), "its code faulted badly ");

    // Touching the file makes it another module.
    module.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));
    EXPECT_TRUE (failed.reasonFor (module).isEmpty());
}
