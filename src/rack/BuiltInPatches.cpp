#include "rack/BuiltInPatches.h"

#include "model/SafeXml.h"

namespace
{
// Pair slots hold equal "-32" and "-64" entries, as the patch writer leaves them for a built-in
// module.
const char* const defaultText = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <description value="The Default patch has no modules loaded and thus will not output any sound. Add modules above."/>
</patch>
)xml";

const char* const testPianoText = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine1 value="Sustain"/>
  <midimachine1-state value="8.Jb8H7....7C"/>
  <midimachine2 value="Transposer"/>
  <midimachine2-state value="20....f9....7C.....DHP.7......"/>
  <instrument-32 value="MDA Piano"/>
  <instrument-64 value="MDA Piano"/>
  <instrument-state-32 value="76......DtdT7C6QgqO....+....7yiBWeOWOJL+jBWO5C...vO...f+....7SamumO....+HjbocFZzAfauA...Pn....gB...A....."/>
  <instrument-state-64 value="76......DtdT7C6QgqO....+....7yiBWeOWOJL+jBWO5C...vO...f+....7SamumO....+HjbocFZzAfauA...Pn....gB...A....."/>
  <reverb value="Reverb"/>
  <reverb-state value="13.kQqpdC5ijo.YCWOp9."/>
  <tool value="Keyboard"/>
  <tool-state value=""/>
  <polyphony value="6"/>
  <velocity-gain value="0.5"/>
  <velocity-tone value="0.54"/>
  <velocity-curve value="0"/>
  <instrument-gain value="1"/>
  <amp-gain value="0.68"/>
  <master-mix value="0.75"/>
  <master-gain value="1.75"/>
  <description value="The built-in Piano."/>
</patch>
)xml";

const char* const rhodesText = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine2 value="Transposer"/>
  <midimachine2-state value="20.....+....7C................"/>
  <instrument-32 value="MDA E-Piano"/>
  <instrument-64 value="MDA E-Piano"/>
  <instrument-state-32 value="76..........7C...vO....+....7C...vOlYlI+....5C...vO....+....7iAAVgO......Eagkla.7labITcowFYywkUoMWcgw1TzA"/>
  <instrument-state-64 value="76..........7C...vO....+....7C...vOlYlI+....5C...vO....+....7iAAVgO......Eagkla.7labITcowFYywkUoMWcgw1TzA"/>
  <reverb value="Reverb"/>
  <reverb-state value="13.k0MeWHGV+.iI....+."/>
  <tool value="Keyboard"/>
  <tool-state value=""/>
  <velocity-tone value="0.75"/>
  <instrument-gain value="2"/>
  <description value="The built-in Rhodes instrument."/>
</patch>
)xml";

static_assert (BuiltInPatches::names.size() == 3, "one text per built-in patch");
const std::array<const char*, 3> texts { defaultText, testPianoText, rhodesText };
} // namespace

const char* BuiltInPatches::findText (const juce::String& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return texts[i];

    return nullptr;
}

std::unique_ptr<juce::XmlElement> BuiltInPatches::parse (const juce::String& name)
{
    const auto* text = findText (name);

    if (text == nullptr)
        return nullptr;

    juce::String problem;
    auto document = SafeXml::parse (juce::String::fromUTF8 (text), problem);
    jassert (document != nullptr); // the texts above are fixed
    return document;
}
