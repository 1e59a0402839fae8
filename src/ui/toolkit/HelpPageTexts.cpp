// The words of the help pages. Titles stay within 41 characters and texts within about 1600;
// "%product%", "%instrument%" and "%Instrument%" stand for the edition's words (HelpWords).

#include "ui/toolkit/HelpPage.h"

namespace
{
// One row of the help table: the number, heading and wording of a page as plain literals. It is an
// aggregate without constructors, so each braced row fills the fields in declaration order, and
// id, title and text must stay in that order. Title and text have the same type, so swapping them
// in a row still compiles and shows the page with its heading and body exchanged. Rows hold an int
// and pointers to literals, so the array is constant-initialised and is complete before dynamic
// initialisation starts. The juce::String objects are made later, in buildHelpPages.
struct HelpPageText
{
    // The key under which buildHelpPages files the page; the position of the row plays no part.
    // The rows run from 0 to 89 without a gap, and page 52 is a filler that keeps its number
    // taken. Titles cannot serve as keys because several repeat: 0 and 1 are both "Introduction",
    // one written for chords and one for single notes, and 6, 7 and 8 are all "Tracking Issues".
    // Give a new page an unused number, since a second row with the same id would replace the
    // first, and renumbering a page changes which words a lookup by the old id finds.
    int id;
    // The heading, which HelpPanel draws larger than the text. Page 3 uses the whole length
    // allowed: "Standalone with Digital Audio Workstation" is 10 + 1 + 4 + 1 + 7 + 1 + 5 + 1 + 11
    // = 41 characters. Titles may hold placeholders too: page 58 has the capitalised
    // "%Instrument%" because the word opens the heading there, while page 59 has the lower-case
    // form. The comma after the title matters: without it the compiler joins the title to the text
    // that follows, the row still compiles, and the text pointer is left null.
    const char* title;
    // The body, written as adjacent literals that the compiler joins with nothing between them, so
    // the blank at the end of a source line is what separates two words. "\n" starts a new list
    // item and "\n\n" leaves an empty line between paragraphs. HelpPanel makes the first web
    // address clickable and ends it at a blank, comma, semicolon, line feed or the end of the
    // text. A full stop straight after an address would become part of the link; pages 4, 9, 16,
    // 18 and 76 end with the bare address. Page 7 has "a %instrument%", which reads well only with
    // a word that begins with a consonant sound.
    const char* text;
};

// clang-format off
const HelpPageText helpPageTexts[] = {
{ 0, "Introduction",
  "%product% listens to your %instrument% on its audio input, recognises the notes you play in real time and "
  "sends them out as MIDI. It tracks several strings at once, so chords come out as chords.\n\n"
  "With it you can:\n"
  "1. play the built-in instruments, sample banks and hosted VST3 and LV2 plug-ins from your %instrument%;\n"
  "2. layer the synthesized sound with your own %instrument% sound, through amps, cabinets and effects;\n"
  "3. use your %instrument% as a MIDI controller for Ardour, REAPER, Bitwig Studio, Carla or any synth.\n\n"
  "This help walks you through the control panel one part at a time. The part being explained stays bright "
  "while the rest of the window is darkened. Use the arrow buttons at the bottom, or the left and right arrow "
  "keys, to go back and forth; the close button or Escape ends the help." },
{ 1, "Introduction",
  "%product% listens to your %instrument% on its audio input, recognises the notes you play in real time and "
  "sends them out as MIDI. This edition tracks one note at a time, which keeps the latency low on the low "
  "strings of a bass; play single notes rather than chords.\n\n"
  "With it you can:\n"
  "1. play the built-in instruments, sample banks and hosted VST3 and LV2 plug-ins from your %instrument%;\n"
  "2. layer the synthesized sound with your own %instrument% sound, through amps, cabinets and effects;\n"
  "3. use your %instrument% as a MIDI controller for Ardour, REAPER, Bitwig Studio, Carla or any synth.\n\n"
  "This help walks you through the control panel one part at a time. The part being explained stays bright "
  "while the rest of the window is darkened. Use the arrow buttons at the bottom, or the left and right arrow "
  "keys, to go back and forth; the close button or Escape ends the help." },
{ 2, "Standalone",
  "The standalone application plays your %instrument% through the rack on its own, without a host: choose the "
  "audio and MIDI devices in its settings (ALSA or JACK), then pick an instrument and effects in the control "
  "panel. Built-in instruments and hosted VST3 and LV2 plug-ins both work." },
{ 3, "Standalone with Digital Audio Workstation",
  "The standalone application can play a host's instruments: it sends its MIDI to a virtual MIDI output, an ALSA "
  "port named after the instance. In the host (Ardour, REAPER, Bitwig Studio, Carla) choose that port as the MIDI "
  "input of a track with an instrument." },
{ 4, "Plugin to Digital Audio Workstation",
  "%product% is installed as a VST3 and an LV2 plug-in. Put it on an audio track that receives your %instrument%, "
  "then send its MIDI to an instrument track; how depends on the host. Guides for the common hosts are on "
  "www.pelvanore.com/daw" },
{ 5, "Using with Ardour (or other DAWs)",
  "To play a host's instruments as from a MIDI keyboard, run %product% and route its MIDI output to the host: "
  "through the host's MIDI routing when the plug-in runs inside it, or through the virtual ALSA MIDI port of the "
  "instance otherwise. Then arm a MIDI or instrument track that listens to it." },
{ 6, "Tracking Issues",
  "When notes come out wrong, late or not at all, go through this list:\n\n"
  "1. Look for warning icons in the tracking section: they tell you when the input is too quiet, clips or is "
  "silent.\n"
  "2. Feed a clean, dry %instrument% signal: no distortion, delay, chorus or reverb before %product%.\n"
  "3. Set the input gain so that hard playing comes close to the top of the input meter without clipping.\n"
  "4. Tune your %instrument%, and tell %product% about any alternative tuning in the tuning section.\n"
  "5. The neck pickup with the tone open gives the clearest pitch; very bright or very dull tones track worse.\n"
  "6. Mute strings you do not play: ringing open strings are recognised as notes too.\n"
  "7. If bends sound jumpy, choose a pitch-bend range that matches the synth's own range." },
{ 7, "Tracking Issues",
  "When notes come out wrong, late or not at all, go through this list:\n\n"
  "1. Look for warning icons in the tracking section: they tell you when the input is too quiet, clips or is "
  "silent.\n"
  "2. Feed a clean, dry %instrument% signal: no distortion, octaver, chorus or reverb before %product%.\n"
  "3. Set the input gain so that hard playing comes close to the top of the input meter without clipping.\n"
  "4. Tune your %instrument%: a string that is out of tune plays the neighbouring note.\n"
  "5. Play one note at a time and let the previous note stop: this edition follows a single note.\n"
  "6. The lowest notes need a moment longer to be recognised; a firm attack helps.\n"
  "7. Some notes make the body of a %instrument% resonate strongly (a dead spot or a wolf note); if one note "
  "keeps coming out an octave off, play it a little softer or with the tone control turned down." },
{ 8, "Tracking Issues",
  "On a slow computer: close other programs, raise the buffer size a little, and use fewer effects and lighter "
  "instruments in the rack. The CPU meter shows how much of the time %product% needs." },
{ 9, "About Corvella & Dunmerro",
  "%product% is made by Pelvanore. Its recognition listens to the harmonics of each string and follows them "
  "frame by frame; it grew over several years of work with players of guitars and basses, and we thank every "
  "tester who sent recordings, bug reports and ideas.\n\n"
  "%product% is built with open-source software, and we thank its authors:\n"
  "1. JUCE, the framework of its user interface, plug-in formats and audio devices;\n"
  "2. Lua 5.2, the language of the MIDI machines;\n"
  "3. libsodium and OpenSSL's libcrypto, for the secure connection to the download server;\n"
  "4. KISS FFT, for spectra;\n"
  "5. the FLAC and Ogg Vorbis audio codecs;\n"
  "6. the fonts Bebas Neue, Comfortaa, Linux Biolinum and Play, and the FluidR3 GM soundfont from which the "
  "piano and electric piano recordings were made.\n\n"
  "Their licences come with the program. All product names are trademarks of their owners.\n\n"
  "More about %product%, news and sound banks: www.pelvanore.com" },
{ 10, "Getting started",
  "The essentials: plug in your %instrument%, choose an instrument, play. The other sections refine the tracking, "
  "the MIDI and the sound when you need them." },
{ 11, "The Rig",
  "On a small screen the rack is shown as six modules: tracking, MIDI machines, instrument, %instrument% amp, "
  "effects and mixer. Select one to see its settings." },
{ 12, "Contextual Help",
  "On a small screen one module is shown at a time: use the arrows to move to the previous or next module of "
  "the rack." },
{ 13, "Host information",
  "When %product% runs as a plug-in, the host owns the audio interface: it chooses the sample rate and the buffer "
  "size, and it decides which of its audio channels reach the plug-in.\n\n"
  "This section shows the host's name, the instance's name, the input channels the host sends, the sample rate "
  "and the block sizes it uses.\n\n"
  "A small buffer keeps the delay between playing and hearing short: 128 or 256 samples work well for playing "
  "live. If you hear crackles, raise the buffer size in the host's audio settings (Ardour: Window, Audio/MIDI "
  "Setup; REAPER: Options, Preferences, Audio, Device; Bitwig Studio: Settings, Audio). Hosts that change the "
  "block size from block to block work too, though a fixed size gives the steadiest timing." },
{ 14, "The Rack",
  "The control panel shows the whole rack at once, and sound and MIDI run through it from left to right.\n\n"
  "1. The first column holds the patch and the tracking: your %instrument%'s audio comes in and is recognised.\n"
  "2. The second column shapes the MIDI: articulation, velocity and up to four MIDI machines.\n"
  "3. The instrument turns the MIDI into sound: a built-in synth, a sample bank or a hosted VST3 or LV2 plug-in.\n"
  "4. The %instrument%/amp column plays your own %instrument% sound through amp, effects and cabinet.\n"
  "5. The mixer blends the two and adds the master effect, cabinet and reverb.\n\n"
  "Click a module's name to open its editor below the rack. Everything you set here is saved in the patch." },
{ 15, "Parameters",
  "The area below the rack shows the editors of the open modules, with their parameters and presets." },
{ 16, "Setup",
  "The set-up column shows what %product% hears: the audio input, its channels and level. A warning icon marks "
  "an input that is silent, too quiet or clipping. Set-up guides for hosts: www.pelvanore.com/daw" },
{ 17, "The MIDI stack",
  "The MIDI column, from the tracking down: articulation, velocity and the MIDI machines, which change the notes "
  "before they reach the instrument and the MIDI output." },
{ 18, "The output stack",
  "The output column: the instrument plays the MIDI, the %instrument% amp plays your own sound, and the mixer "
  "layers both. More instruments as VST3 and LV2 plug-ins: www.pelvanore.com/plugins" },
{ 19, "The Navigator",
  "On a small screen the navigator lists the modules of the rack; tap one to show its settings." },
{ 20, "Audio Interface",
  "Choose the audio interface and its buffer size in the audio settings. A smaller buffer gives less latency "
  "but needs more of the computer." },
{ 21, "Setup your audio interface",
  "No response when you play? Check that the %instrument% is plugged into the input that %product% uses, that the "
  "input meter moves, and that the audio input is not muted in the standalone settings." },
{ 22, "Audio Input Channel",
  "Choose the input channel your %instrument% is plugged into." },
{ 23, "Buffer Size",
  "The buffer size is fixed by the host or the audio settings: 128 or 256 samples suit live playing." },
{ 24, "Audio Device Selector",
  "Opens the audio and MIDI device settings of the standalone application." },
{ 25, "MIDI Controller",
  "A MIDI floorboard can switch patches with program changes and move controls that were assigned with "
  "MIDI Learn." },
{ 26, "Instance name",
  "The name of this instance of %product%; the virtual MIDI output port carries it." },
{ 27, "Host", "The name of the application %product% runs in." },
{ 28, "Input channels", "How many audio channels the host sends to %product%." },
{ 29, "Audio System", "The sample rate and the block sizes of the host." },
{ 30, "Tracking",
  "Here %product% hears your %instrument% and turns it into notes.\n\n"
  "The input meter shows the level of the dry %instrument% signal. Play hard: the loudest notes should come "
  "close to the top without clipping. Warning icons appear when the input is silent, too quiet or clips.\n\n"
  "The noise gate keeps hum and string noise from becoming notes: raise it until no notes appear while you do not "
  "play, but not so far that soft notes are lost.\n\n"
  "Behind this section the audio is analysed many times a second: the harmonics of every string are measured, "
  "the most likely pitches are chosen and followed from frame to frame, and each new note is sent as a MIDI "
  "note-on, with its loudness as the velocity. A clean input with little effect on it is the key to good "
  "tracking." },
{ 31, "Noise Gate",
  "Raise the noise gate until hum and string noise no longer make notes while you are not playing." },
{ 32, "Sensitivity",
  "Higher sensitivity catches softer notes but also more noise; lower it if stray notes appear." },
{ 33, "Tuning",
  "Tell %product% how your %instrument% is tuned, so that it expects the right open strings." },
{ 34, "Note Buttons",
  "The note buttons light up with the recognised notes; click one to send its note as MIDI." },
{ 35, "Tools & Visualisations",
  "The tool slot holds a tuner or a display such as the spectrogram, oscilloscope or MIDI monitor." },
{ 36, "Patch",
  "A patch holds the whole rack: every module, its settings, the controls and the MIDI Learn assignments. Save "
  "it under a new name, or overwrite the current patch after a change." },
{ 37, "Patch",
  "A patch holds the whole rack: every module with its settings, the control values, the MIDI Learn "
  "assignments and the tuning. Choose one from the list to load it; the arrows step through the patches.\n\n"
  "After changing the rack, save it to keep your changes: overwrite the current patch or save it under a new "
  "name. Patches are files in the patches folder under $XDG_CONFIG_HOME/Pelvanore, so you can copy them to another computer; a patch can also be shared as a text code.\n\n"
  "Patches can be switched by MIDI program changes, for example from a floorboard: program change n loads the "
  "patch numbered n in its name, such as \"3 Funk Slap\", or else the patch at that place in the list. Number "
  "the patches you want to reach this way." },
{ 38, "Recognition Type",
  "Polyphonic recognition follows chords; monophonic recognition follows single notes with less latency." },
{ 39, "Multi-channel MIDI",
  "Sends each string on a MIDI channel of its own, so that bends on one string do not move the others." },
{ 40, "Sustain Pedal",
  "A sustain pedal (controller 64) holds the notes that sound while it is down, as on a piano." },
{ 41, "MIDI Learn",
  "MIDI Learn binds a knob of your MIDI controller to a control: click the control's learn button, then move "
  "the knob." },
{ 42, "Bends",
  "Choose whether the bends and vibrato of your %instrument% are followed and sent as MIDI pitch bends.\n\n"
  "\"Disabled\" sends every note at its exact pitch: best for pianos, organs and drums, and for synths that "
  "do not follow bends.\n\n"
  "The other entries send pitch bends with the range that they name, in semitones. The range must match the "
  "pitch-bend range set in the synth that plays the notes: if it does not, bends go too far or not far enough. "
  "Most synths use 2 semitones, the default; choose 12 for wide bends and slides." },
{ 43, "Pitch Shift", "Transposes the MIDI notes by semitones or octaves." },
{ 44, "Octave Shift", "Transposes the MIDI notes by whole octaves." },
{ 45, "Legato",
  "Legato adds artificial sustain to each note until the next note appears, so that the notes connect. When "
  "notes overlap this way, many synths glide or play a smooth legato transition instead of a new attack.\n\n"
  "\"Disabled\" ends each note when the string stops sounding. The \"Enabled\" entries name the most sustain "
  "that is added: from none (notes still connect when you play legato) through 5 ms to one second, or "
  "\"Infinite sustain\", which holds each note until the next one starts.\n\n"
  "Use a short sustain for fast, clean lines and a long one for pads and monophonic lead synths." },
{ 46, "Aftertouch",
  "Aftertouch sends the loudness of each note as it changes, as MIDI pressure messages, for as long as the note "
  "sounds.\n\n"
  "Synths that react to pressure can then follow the dynamics of your playing after the attack: a filter opens "
  "while the string rings loudly, a note fades as the string dies away, palm-muted notes sound darker. Synths "
  "that ignore pressure are not affected; switch it off to keep the MIDI you record lean." },
{ 47, "MIDI Machines",
  "MIDI machines change the notes between the tracking and the instrument. Up to four work one after another, "
  "from top to bottom; choose a machine in a slot's list and click its name to open its settings.\n\n"
  "Examples:\n"
  "1. the transposer moves every note by octaves or semitones;\n"
  "2. the arpeggiator turns held notes into patterns;\n"
  "3. the sustain machine holds notes longer;\n"
  "4. the bass-line machine adds a bass note under what you play.\n\n"
  "You can write your own machines in Lua: scripts in the MIDIMachines folder of your %product% folder appear "
  "in the list, and the script editor lets you write and test them while you play." },
{ 48, "MIDI Velocity",
  "The velocity of a MIDI note is how hard it is struck; %product% takes it from the loudness of the attack on "
  "your %instrument%.\n\n"
  "The graph shows the velocity that each pitch gets when played at the same strength, and marks the notes you "
  "play as you play them.\n\n"
  "1. Gain raises or lowers all velocities.\n"
  "2. Tone balances the low and the high notes: turn it when the low notes come out louder than the high ones, "
  "or the other way round.\n"
  "3. Curve changes how strongly velocity follows your playing: flatter for an even level, steeper for more "
  "dynamics." },
{ 49, "Velocity Tone", "Balances the velocities of the low and the high notes." },
{ 50, "Velocity Gain", "Raises or lowers the velocity of every note." },
{ 51, "Velocity Curve", "Changes how strongly velocity follows the loudness of your playing." },
{ 52, "Not used", "This help page is not used." },
{ 53, "MIDI Output",
  "This section says where the MIDI of %product% goes, and sets what it receives.\n\n"
  "In a host that lets plug-ins send MIDI (Ardour, REAPER, Bitwig Studio, Carla), the notes go to the host: "
  "route this track's MIDI output to an instrument track. %product% also opens a virtual MIDI output, an ALSA "
  "port named after this instance, which any program can connect to, for hosts that cannot route plug-in MIDI "
  "and for the standalone application.\n\n"
  "The input channel chooses on which MIDI channel notes and controllers from the host are accepted: \"Any / "
  "Omni\" or one channel from 1 to 16.\n\n"
  "MIDI Learn binds the knobs of a MIDI controller to the controls of the panel." },
{ 54, "MIDI Output",
  "MIDI goes to the host when it lets plug-ins send MIDI; otherwise connect to the virtual MIDI output, an ALSA "
  "port named after the instance." },
{ 55, "Panic", "Turns off every note that is still sounding." },
{ 56, "Instrument Gain", "The output level of the instrument." },
{ 57, "Guitarizer", "A filter that keeps the attacks of your %instrument% sound and removes the rest." },
{ 58, "%Instrument%/Amp",
  "This column plays the sound of your %instrument% itself, next to the synthesized sound.\n\n"
  "Layer the two: a synth doubling your %instrument% sounds fuller than either alone. The own sound runs "
  "through an amp simulation, an effect and a cabinet; the gain sets its level in the mix.\n\n"
  "1. The amp slot chooses the amp model and its drive.\n"
  "2. The effect slot adds an effect such as chorus, delay or flanger.\n"
  "3. The cabinet shapes the amp's sound as a speaker cabinet and microphone would.\n\n"
  "Turn the gain down to hear only the synthesized sound." },
{ 59, "%instrument%/Amp",
  "Plays your own %instrument% sound through amp, effect and cabinet, layered with the synth." },
{ 60, "Effects", "Adds an effect to the instrument, to your own sound or to the mix." },
{ 61, "Cabinet", "The cabinet of your own %instrument% sound: choose a speaker cabinet response." },
{ 62, "Effect Gain", "The output gain of the module." },
{ 63, "Effects", "Adds an effect to the instrument, to your own sound or to the mix." },
{ 64, "Reset Setup", "Sets the recognition set-up back to its defaults." },
{ 65, "Instrument",
  "The instrument turns the MIDI notes into sound. Choose it from the list: the built-in piano, electric piano, "
  "FM and JX10-style synthesizers, SFZ sample banks, the pad synthesizer, or a VST3 or LV2 plug-in added in the "
  "plug-in browser.\n\n"
  "Click the instrument's name to open its editor, with its parameters and programs; the program list steps "
  "through its presets. The gain sets the instrument's level, and the effect slot below adds an effect to the "
  "instrument alone.\n\n"
  "Choose no instrument when %product% only sends MIDI to another program." },
{ 66, "Instruments", "Choose where the notes are played: an instrument in the rack or another application." },
{ 67, "Instrument Fx", "An effect on the instrument's sound only." },
{ 68, "Output Settings", "Sets %product% up for a host application in one step." },
{ 69, "CPU Usage", "How much of the available time %product% needs to process each block." },
{ 70, "Mixer",
  "The mixer blends the synthesized sound with your own %instrument% sound and finishes the whole mix.\n\n"
  "1. The mix knob sets the balance between the two.\n"
  "2. The master effect works on the whole mix.\n"
  "3. The cabinet gives the mix a speaker cabinet response.\n"
  "4. The reverb puts the mix into a room.\n"
  "5. The master gain sets the level of everything that leaves %product%.\n\n"
  "Like the other knobs, the mix can be moved by a MIDI controller: bind it with MIDI Learn in the MIDI "
  "section, for example to an expression pedal." },
{ 71, "Cabinet", "Speaker and cabinet simulation." },
{ 72, "Mix", "Balances the synthesized sound against your own %instrument% sound." },
{ 73, "Cabinet", "The cabinet of the whole mix: choose a speaker cabinet response." },
{ 74, "Reverb", "Puts the mix into a room." },
{ 75, "Effect", "An effect slot: choose an effect from the list." },
{ 76, "Plugin Categories",
  "%product% can play VST3 and LV2 plug-ins installed on your computer. Add them here in four kinds:\n\n"
  "1. instruments, which play the MIDI notes;\n"
  "2. effects, for the effect slots;\n"
  "3. cabinets, impulse responses for the cabinet slots;\n"
  "4. reverbs, impulse responses for the reverb slot.\n\n"
  "Choose a kind on the left to see what it holds. Plug-ins are found by scanning their folders; each is "
  "loaded in a separate process first, so one that crashes cannot take %product% down with it. Free "
  "instruments and effects that work well with %product%: www.pelvanore.com/plugins" },
{ 77, "Plugin List",
  "The list shows the plug-ins of the chosen kind: their name, maker, format and version.\n\n"
  "The show column chooses which of them appear in the rack's lists: untick the ones you never use to keep the "
  "lists short. Click a column's title to sort by it." },
{ 78, "Options",
  "1. Clear forgets the list of found plug-ins.\n"
  "2. Scan looks through the plug-in folders for VST3 and LV2 plug-ins.\n"
  "3. Manage folders chooses which folders are scanned.\n"
  "4. Scan file adds one plug-in file you choose.\n\n"
  "A plug-in that failed while it was scanned is left out until its file changes; the console shows what "
  "happened." },
{ 79, "User Interface",
  "A MIDI machine script can declare knobs, lists and buttons; %product% builds this user interface from them. "
  "Move the controls while you play to hear what they do; their values are saved with the patch." },
{ 80, "Script",
  "A MIDI machine is a Lua script that receives every note you play and sends the notes it wants to play.\n\n"
  "Write a function OnNote (channel, pitch, velocity) and call Note (channel, pitch, velocity) in it: "
  "function OnNote (c, p, v) Note (c, p + 12, v) end plays everything an octave up. Change one of the scripts "
  "that come with %product%, or start from a new one." },
{ 81, "Apply",
  "Apply runs the script as it stands in the editor. Errors are shown in the console, with their line; the "
  "previous version keeps playing until the script runs." },
{ 82, "Panic",
  "While you develop a script, notes can be left hanging: Panic turns off every note that is still sounding." },
{ 83, "New",
  "New creates a MIDI machine from a short boilerplate script that passes every note through; give it a name "
  "and change it from there." },
{ 84, "Rename", "Rename gives the MIDI machine's script file a new name; patches find it under the new name." },
{ 85, "Delete",
  "Delete removes the MIDI machine's script file from your MIDIMachines folder, after asking. Patches that use it "
  "leave its slot empty." },
{ 86, "Script Editor",
  "The script's text, with Lua's keywords highlighted. Edit it here and press Apply to hear the change; the file "
  "is saved when it runs." },
{ 87, "MIDI Machine Selector",
  "Choose the MIDI machine to edit: the list holds the scripts of your MIDIMachines folder." },
{ 88, "Console",
  "The console shows what the script prints with print (), and the errors Lua reports, with their line." },
{ 89, "Keyboard",
  "The keyboard lights up with the notes the machine sends. Click a key to play a note into the script, as if "
  "you had played it on your %instrument%." },
};
// clang-format on
} // namespace

// Turns the literal rows into the table of HelpPage objects that the rest of the program can look
// up by id. Each call starts from a fresh table and converts all 90 rows again, so a caller that
// needs the pages often should keep the result. The placeholders are copied as they stand: page 27
// comes out with "%product%" still in its text, and the edition's words have to be put in before
// the page is shown. Both introductions and all three tracking pages are included too, because the
// choice between editions is not made here.
HelpPageTable buildHelpPages()
{
    // Filled in place by the loop below and then returned. Each id goes straight to operator[]
    // without a check in this function, so a new row's id must be one that HelpPageTable accepts
    // as an index or key.
    HelpPageTable table;

    // Files each page under its own id rather than its place in the array, so rows can be moved or
    // grouped without changing the result. Row { 55, "Panic", ... } becomes table[55], a HelpPage
    // with id 55 and two strings; page 82 has the same title but lands in its own entry. The id is
    // also stored inside the page, so a page handed on by itself still knows its number. fromUTF8
    // reads each literal up to its terminating zero and copies it. It also allows accented letters
    // or typographic quotes in the wording, which juce::String's plain const char* constructor
    // does not, as that one expects ASCII.
    for (const auto& page : helpPageTexts)
        table[page.id] = HelpPage { page.id, juce::String::fromUTF8 (page.title), juce::String::fromUTF8 (page.text) };

    // Returned by value, so the caller owns the table and may change its strings, for instance to
    // replace placeholders, without touching the literals or a table from another call. As a local
    // object it is moved or built directly in the caller's place where its type allows, so naming
    // it in the return costs no needless copy of the pages.
    return table;
}
