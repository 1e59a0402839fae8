// The editor closed and the plug-in deleted while calls the editor posted are still queued: a
// change of the label style (which rebuilds the panel on the next turn of the loop) and a footer
// button's page, with the preferences dialog open over the panel. When the calls are delivered
// after the plug-in has gone, none reaches the heartbeat, the controller or a window that went
// with it. Under AddressSanitizer a call that did is a read of freed memory and fails the test.

#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PreferencesComponent.h"

#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
class EditorTeardownTest : public DisplayTest,
                           public ::testing::WithParamInterface<juce::AudioProcessor::WrapperType>
{
protected:
    fixtures::TemporaryHome home;
};
} // namespace

TEST_P (EditorTeardownTest, CallsQueuedByAClosedEditorReachNothingOfADeletedPlugIn)
{
    auto plugin = MCPlugin::create (GetParam());
    plugin->getController()->setEulaAccepted();
    std::unique_ptr<CorvellaPluginAudioProcessorEditor> editor (
        dynamic_cast<CorvellaPluginAudioProcessorEditor*> (plugin->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    auto* main = editor->getMainComponent();
    main->heartbeat();
    auto* panel = dynamic_cast<AdvancedControlComponent*> (main->getPage());
    ASSERT_NE (panel, nullptr) << "the control panel shows once the terms are accepted";

    // The footer asks for the updates page on the next turn, the preferences' style list for a
    // rebuild of the panel.
    auto& footer = dynamic_cast<FooterComponent&> (*panel->getSection (PanelSection::footer));
    footer.buttonClicked (&footer.getPreferencesButton());
    fixtures::deliverQueuedMessages();
    auto* preferences = dynamic_cast<PreferencesComponent*> (fixtures::findById (*main, PreferencesComponent::title));
    ASSERT_NE (preferences, nullptr);

    footer.buttonClicked (&footer.getUpdateButton());
    preferences->getStyleList().selectItemWithId ((int) PreferencesComponent::LabelStyle::oldSchool, true);

    editor.reset();
    plugin.reset();

    fixtures::deliverQueuedMessages();
}

INSTANTIATE_TEST_SUITE_P (Wrappers, EditorTeardownTest,
                          ::testing::Values (juce::AudioProcessor::wrapperType_VST3,
                                             juce::AudioProcessor::wrapperType_LV2),
                          [] (const auto& info) {
                              return info.param == juce::AudioProcessor::wrapperType_LV2 ? "LV2" : "VST3";
                          });
