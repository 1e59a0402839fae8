// The user interface's context: made from small fakes it lends a component each collaborator without a
// controller; made from the controller it lends the controller's own, so that a value a component
// applies through it is the controller's value.

#include "ui/bridge/UiContext.h"
#include "ui/bridge/PatchFiles.h"

#include "engine/ControlDefinition.h"
#include "engine/CorvellaInterface.h"
#include "model/RackSlot.h"
#include "rack/hosted/PluginCache.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

class UiContextFakesTest : public fixtures::UiContextFixture
{
};

TEST_F (UiContextFakesTest, LendsEachFakeWithoutAController)
{
    EXPECT_EQ (&context.getStyle(), &style);
    EXPECT_EQ (&context.getSettings(), &fakes.settings);
    EXPECT_EQ (&context.getControls(), &fakes.controls);
    EXPECT_EQ (&context.getPatches(), &fakes.patches);
    EXPECT_EQ (&context.getMidiLearn(), &fakes.midiLearn);
    EXPECT_EQ (&context.getCatalogue(), &fakes.catalogue);
    EXPECT_EQ (&context.getLauncher(), &fakes.launcher);
    EXPECT_EQ (&context.getSession(), &fakes.session);
    EXPECT_EQ (context.getDisplayFrameSource(), nullptr) << "no engine behind the fakes";

    context.getSettings().setValue ("midioutput", "Synth");
    EXPECT_EQ (fakes.settings.getValue ("midioutput"), "Synth");

    const auto patchesFolder = context.getUserFolder ("Patches");
    EXPECT_EQ (patchesFolder, fakes.userFolders.getChildFile ("Patches"));
    EXPECT_TRUE (patchesFolder.isDirectory());
    EXPECT_TRUE (context.getPatches().getNames (true).contains ("Rhodes"));

    context.getControls().applyValue (Controls::legato, 300.0);
    EXPECT_EQ (context.getControls().getInt (Controls::legato), 300);
    ASSERT_FALSE (fakes.applier.applied.empty());
    EXPECT_EQ (fakes.applier.applied.back(), (std::pair<int, double> { Controls::legato, 300.0 }));

    EXPECT_TRUE (context.getLauncher().openWebPage (juce::URL ("https://example.com/help")));
    EXPECT_EQ (fakes.launcher.webPages, juce::StringArray ("https://example.com/help"));

    const UiContext copy = context;
    EXPECT_EQ (&copy.getControls(), &fakes.controls) << "copies share the collaborators";
    EXPECT_EQ (copy.getUserFolder ("Patches"), patchesFolder);
}

class UiContextControllerTest : public fixtures::StyledTest
{
};

TEST_F (UiContextControllerTest, LendsTheControllersOwnCollaborators)
{
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    auto context = UiContext::fromController (controller);

    EXPECT_EQ (&context.getStyle(), &style);
    EXPECT_EQ (&context.getSettings(), controller.getSettings());
    EXPECT_EQ (&context.getControls(), &controller.getControlStore());
    EXPECT_EQ (&context.getPatches(), &controller.getPatchLibrary());
    EXPECT_EQ (&context.getMidiLearn(), &controller.getMidiLearn());
    EXPECT_EQ (&context.getCatalogue(), &controller.getCatalogue());
    EXPECT_EQ (&context.getLauncher(), &UiContext::desktopLauncher());
    EXPECT_EQ (context.getDisplayFrameSource(), controller.getEngine());
    EXPECT_NE (context.getDisplayFrameSource(), nullptr);
    EXPECT_EQ (context.getUserFolder ("Patches"), controller.getUserFolder ("Patches"));

    context.getControls().applyValue (Controls::legato, 250.0);
    EXPECT_EQ (controller.getControlInt (Controls::legato), 250) << "the controller's value";

    fixtures::LaunchRecorder launches;
    EXPECT_TRUE (context.getLauncher().openWebPage (juce::URL ("https://example.com/manual")));
    EXPECT_FALSE (context.getLauncher().openWebPage (juce::URL ("file:///etc/passwd"))) << "the launcher's checks";
    EXPECT_EQ (launches.webPages, juce::StringArray ("https://example.com/manual"));
}

TEST_F (UiContextControllerTest, TheSessionRecordsTheTermsAndQueuesTheSustainPedal)
{
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    auto context = UiContext::fromController (controller);
    auto& session = context.getSession();
    EXPECT_EQ (&UiContext (context).getSession(), &session) << "copies share the session";

    EXPECT_FALSE (session.areTermsAccepted());
    EXPECT_TRUE (session.acceptTerms());
    EXPECT_TRUE (session.areTermsAccepted());
    EXPECT_TRUE (controller.getSettings()->getFile().loadFileAsString().contains ("eula-plugin")) << "saved at once";

    // The pedal is up: the toggle queues it down (127).
    session.toggleSustainPedal();
    juce::MidiMessage message;
    ASSERT_EQ (controller.getEngine()->midiFifo->pop (&message, 1), 1);
    EXPECT_TRUE (message.isControllerOfType (64));
    EXPECT_EQ (message.getChannel(), 1);
    EXPECT_EQ (message.getControllerValue(), 127);

    session.writeLog ("Show EULA");
    EXPECT_TRUE (controller.getLogFile().loadFileAsString().contains ("Show EULA"));
}

TEST_F (UiContextControllerTest, AModuleThatCannotBeLoadedIsNamedInTheErrorAndInTheLog)
{
    // A cached LV2 plug-in that no LV2 folder holds: the library's reason alone names nothing.
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    const auto cache = controller.getUserFolder (PluginCache::folderName);
    juce::PluginDescription nowhere;
    nowhere.name = "Nowhere";
    nowhere.pluginFormatName = PluginCache::lv2FormatName;
    nowhere.fileOrIdentifier = "urn:pelvanore:tests:nowhere";
    ASSERT_TRUE (cache.createDirectory().wasOk());
    ASSERT_TRUE (PluginCache::writeTextFile (cache.getChildFile ("LV2_Nowhere.txt"),
                                             PluginCache::makeDescriptionText (nowhere)));
    controller.rebuildModuleLists();

    auto context = UiContext::fromController (controller);
    const auto error = context.getRack().loadModule (slotIndex (RackSlot::amp), "Nowhere (LV2)");
    EXPECT_TRUE (error.startsWith ("Could not load Nowhere (LV2): ")) << error;
    EXPECT_GT (error.length(), juce::String ("Could not load Nowhere (LV2): ").length()) << "and why";
    EXPECT_TRUE (controller.getLogFile().loadFileAsString().contains ("Warning: " + error));
    EXPECT_EQ (context.getRack().getModule (slotIndex (RackSlot::amp)), nullptr);

    EXPECT_EQ (context.getRack().loadModule (slotIndex (RackSlot::amp), "Tube Amp"), "");
}

TEST_F (UiContextControllerTest, TheSessionPassesPatchChangesOnAndRewritesTheFirstRunContent)
{
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    auto context = UiContext::fromController (controller);
    auto& session = context.getSession();

    struct CountingListener : UiContext::Session::PatchListener
    {
        void patchChanged() override { ++changes; }
        int changes = 0;
    } listener;

    session.addPatchListener (&listener);
    juce::String error;
    ASSERT_TRUE (controller.loadPatch ("Default", error)) << error;
    EXPECT_EQ (listener.changes, 1);

    session.removePatchListener (&listener);
    ASSERT_TRUE (controller.loadPatch ("Default", error)) << error;
    EXPECT_EQ (listener.changes, 1) << "a listener gone hears nothing";

    EXPECT_EQ (session.getProgramVersion(), "1.2.1");
    EXPECT_EQ (session.getLogFile(), controller.getLogFile());

    // A preset patch edited by the user is written again; the MIDI machine list is refilled.
    session.restorePresetPatches();
    juce::File preset;

    for (const auto& name : controller.getPatchFiles (true))
        if (controller.getPatchLibrary().getFile (name).existsAsFile())
            preset = controller.getPatchLibrary().getFile (name);

    ASSERT_TRUE (preset.existsAsFile());
    const auto shipped = preset.loadFileAsString();
    ASSERT_TRUE (preset.replaceWithText ("edited"));
    session.restorePresetPatches();
    EXPECT_EQ (preset.loadFileAsString(), shipped);

    auto& machines = controller.getCatalogue().getList (ModuleCatalogue::List::midiMachines);
    session.restoreDefaultMidiMachines();
    EXPECT_GT (machines.getNumTypes(), 0);
    const auto count = machines.getNumTypes();
    session.restoreDefaultMidiMachines();
    EXPECT_EQ (machines.getNumTypes(), count) << "refilled, not added to";
}

// What a restore would replace: a preset saved with the noise gate changed and a line added to a
// MIDI machine's script are named (a deleted preset is not: a restore only writes it back); looking
// writes nothing, not even a machine's script a preset's state needs; the restores then write every
// file as shipped and say so, and nothing is left to name.
TEST_F (UiContextControllerTest, TheSessionNamesTheFilesTheUserChangedThatARestoreReplaces)
{
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    auto context = UiContext::fromController (controller);
    auto& session = context.getSession();
    EXPECT_EQ (session.findChangedPresetPatches(), juce::StringArray()) << "as the first run wrote them";
    EXPECT_EQ (session.findChangedMidiMachines(), juce::StringArray());

    auto& patches = controller.getPatchLibrary();
    const auto weeping = patches.getFile ("Weeping");
    const auto shippedWeeping = weeping.loadFileAsString();
    juce::String error;
    ASSERT_TRUE (controller.loadPatch ("Weeping", error)) << error;
    controller.getControlStore().setValue (Controls::noiseGate, 0.6f);
    ASSERT_TRUE (controller.savePatch ("Weeping"));
    ASSERT_NE (weeping.loadFileAsString(), shippedWeeping);
    ASSERT_TRUE (patches.getFile ("Pianoman").existsAsFile());
    ASSERT_TRUE (patches.getFile ("Pianoman").deleteFile());

    const auto machines = controller.getUserFolder ("MIDIMachines");
    const auto dynamics = machines.getChildFile ("Dynamics.lua");
    const auto shippedDynamics = dynamics.loadFileAsString();
    ASSERT_TRUE (dynamics.appendText ("\n-- my own line\n"));
    ASSERT_TRUE (machines.getChildFile ("Add Bass Note.lua").deleteFile()); // a preset's state needs it

    const auto logBefore = controller.getLogFile().loadFileAsString();
    EXPECT_EQ (session.findChangedPresetPatches(), juce::StringArray ({ "Weeping" }));
    EXPECT_EQ (session.findChangedMidiMachines(), juce::StringArray ({ "Dynamics" }));
    EXPECT_FALSE (patches.getFile ("Pianoman").exists()) << "looking writes nothing";
    EXPECT_FALSE (machines.getChildFile ("Add Bass Note.lua").exists()) << "looking writes nothing";
    EXPECT_EQ (controller.getLogFile().loadFileAsString(), logBefore) << "and logs nothing";

    const auto presets = session.restorePresetPatches();
    EXPECT_EQ (presets.written, 12);
    EXPECT_TRUE (presets.failed.isEmpty());
    EXPECT_FALSE (presets.busy);
    EXPECT_EQ (presets.folder, weeping.getParentDirectory());
    EXPECT_EQ (weeping.loadFileAsString(), shippedWeeping);
    EXPECT_TRUE (patches.getFile ("Pianoman").existsAsFile());

    const auto scripts = session.restoreDefaultMidiMachines();
    EXPECT_EQ (scripts.written, 14);
    EXPECT_TRUE (scripts.failed.isEmpty());
    EXPECT_EQ (scripts.folder, machines);
    EXPECT_EQ (dynamics.loadFileAsString(), shippedDynamics);

    EXPECT_EQ (session.findChangedPresetPatches(), juce::StringArray());
    EXPECT_EQ (session.findChangedMidiMachines(), juce::StringArray());
}
