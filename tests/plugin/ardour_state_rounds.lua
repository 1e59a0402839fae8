-- ardour7-lua SESSION_FOLDER VST3_NAME LV2_URI ROUNDS: a session "rounds" on Ardour's dummy audio
-- backend at 48 kHz with two stereo tracks, "vst3" carrying the VST3 plug-in named VST3_NAME and
-- "lv2" the LV2 plug-in: made (prints "added"), saved once the file "made" appears in the session
-- folder (the check around it waits for the plug-ins' start-up) and closed (prints "saved").
-- Then, once the file "reload" appears, the session is loaded again ROUNDS times, as a user opens
-- it: each round N prints "loaded N", waits for the file "ready-N", saves the session as the
-- snapshot "roundN" (the session itself stays as it was made), prints "round N" and closes it.
-- Prints "done" at the end.
local folder, vst3Name, lv2Uri, rounds = arg[1], arg[2], arg[3], tonumber (arg[4] or "1")
local name = "rounds"
local waitSeconds = 60

local function exists (path)
    local file = io.open (path, "r")
    if file then file:close () end
    return file ~= nil
end

local function say (text)
    print (text)
    io.stdout:flush ()
end

local function awaitFile (file)
    for _ = 1, waitSeconds * 20 do
        if exists (folder .. "/" .. file) then return end
        ARDOUR.LuaAPI.usleep (50000)
    end
    error ("no file " .. file .. " after " .. waitSeconds .. " s")
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "the dummy backend did not start")

local vst3Id
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
    if info.type == ARDOUR.PluginType.VST3 and info.name == vst3Name then vst3Id = info.unique_id end
end
assert (vst3Id, "Ardour lists no VST3 plug-in " .. vst3Name)

local session = create_session (folder, name, 48000)
assert (session, "no session")

for _, track in ipairs ({ { "vst3", vst3Id, ARDOUR.PluginType.VST3 }, { "lv2", lv2Uri, ARDOUR.PluginType.LV2 } }) do
    local tracks = session:new_audio_track (2, 2, nil, 1, track[1], ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    local plugin = ARDOUR.LuaAPI.new_plugin (session, track[2], track[3], "")
    assert (not plugin:isnil (), "no plug-in " .. track[2])
    tracks:front ():add_processor_by_index (plugin, 0, nil, true)
end
say ("added")

awaitFile ("made")
session:save_state ("", false, false, false, false, false)
close_session ()
say ("saved")

awaitFile ("reload")
for round = 1, rounds do
    assert (load_session (folder .. "/", name), "the session did not load")
    say ("loaded " .. round)
    awaitFile ("ready-" .. round)
    Session:save_state ("round" .. round, false, false, false, false, false)
    say ("round " .. round)
    close_session ()
end
say ("done")
