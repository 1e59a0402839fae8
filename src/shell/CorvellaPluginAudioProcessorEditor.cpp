#include "shell/CorvellaPluginAudioProcessorEditor.h"

#include "engine/CorvellaInterface.h"
#include "engine/PluginManager.h"
#include "ui/bridge/UiContext.h"
#include "ui/editors/VSTPluginWindow.h"

namespace
{
/** The look and feels of the editors now open, oldest first. Message thread only. */
juce::Array<CorvLookAndFeel*>& openLookAndFeels()
{
    static juce::Array<CorvLookAndFeel*> lookAndFeels;
    return lookAndFeels;
}
} // namespace

CorvellaPluginAudioProcessorEditor::CorvellaPluginAudioProcessorEditor (juce::AudioProcessor& processor,
                                                                        CorvellaInterface& controller,
                                                                        std::vector<PageRecord> pages,
                                                                        CorvUpdateChecker* updateCheck,
                                                                        ControllerHeartbeat* heartbeat)
    : juce::AudioProcessorEditor (processor),
      lookAndFeel (*controller.getStyle())
{
    auto& style = *controller.getStyle();
    lookAndFeel.setSliderThumbs (style.loadDrawable ("slider_thumb_normal"),
                                 style.loadDrawable ("slider_thumb_disabled"));
    lookAndFeel.setRightArrows (style.loadDrawable ("rightarrow_normal"), style.loadDrawable ("rightarrow_down"));

    // JUCE caches typefaces process-wide by name. Anything measured before this point (the host
    // wrapper's own window, say) went through another look and feel, so the cache is emptied
    // and every font name is looked up again through this one.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();
    openLookAndFeels().add (&lookAndFeel);

    // Set on the editor as well, so that its components keep this look and feel while another
    // instance's editor is the default.
    setLookAndFeel (&lookAndFeel);

    // Hosted plug-ins open their own editors in the program's plug-in window ("Show").
    PluginManager::setDefaultWindowFactory (&VSTPluginWindow::getFactory());

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        standaloneWindowLook = std::make_unique<StandaloneWindowLook> (*this);
        onScreenConstrainer = std::make_unique<OnScreenConstrainer> (*this);
        setConstrainer (onScreenConstrainer.get());
    }

    mainComponent = std::make_unique<MainComponent> (UiContext::fromController (controller, heartbeat),
                                                     std::move (pages), updateCheck);
    addAndMakeVisible (*mainComponent);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setSize (defaultWidth, defaultHeight);
}

CorvellaPluginAudioProcessorEditor::~CorvellaPluginAudioProcessorEditor()
{
    if (closingAction != nullptr)
        closingAction();

    mainComponent.reset();
    standaloneWindowLook.reset();
    setLookAndFeel (nullptr);

    // The default must never point at a destroyed look and feel. While another editor is open,
    // its look and feel takes over, so that the fonts it resolves from now on still come from
    // the archive; with none open, JUCE's own default returns.
    auto& open = openLookAndFeels();
    open.removeFirstMatchingValue (&lookAndFeel);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (open.getLast());
}

void CorvellaPluginAudioProcessorEditor::resized()
{
    if (mainComponent != nullptr)
        mainComponent->setBounds (0, 0, getWidth(), getHeight());
}

void CorvellaPluginAudioProcessorEditor::parentHierarchyChanged()
{
    if (standaloneWindowLook != nullptr)
        standaloneWindowLook->editorHierarchyChanged();
}
