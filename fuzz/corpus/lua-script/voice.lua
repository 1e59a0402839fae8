-- Widgets, sounds and voice descriptions, sound and unsound.
function OnStart (info)
    Knob ("cc", 0, 10, 2, 0) List ("l", 1) Text (2) File ("f")
    SetEnvelope (2, 0.01, 1, 0.1, 0.5, 0.5, 0)
    SetSampleBank (1, "../../x.tabfx")
    SetRenderer (2, 3)
end
function OnFrame (notes, frame, voice)
    voice[1] = { 100, 1, 440, 2, 0.8 }
    voice[2] = { 1, 1, 1200, 0.7 }
    voice[3] = { 9, 2, -6 }
    voice[4] = { 11, 2, 3, 4, 65, -1 }
    voice[5] = { 1, 9, 0/0, 0 }
    voice[0] = { 11, 0 }
    voice[999] = "x"
    voice[6] = { 80, 0, 100, 2.6, 1 }
    voice[7] = { 101, "a", 0, 3, 0.5 }
end
function OnVoiceFrame (note, voice, extra)
    note.reassignPitch = 1e300
    note.samplePosition = 0/0
    voice[1] = { 11, 1 }
    Knob ("late")
end
