-- ardour7-lua SESSION_FOLDER PLUGIN_URI: a session on Ardour's dummy audio backend at 48 kHz with
-- one stereo track that carries the LV2 plug-in, left running while the check around it works:
-- prints "category C" (the category Ardour lists the plug-in under), "added" once the plug-in is
-- on the track, "latency N" (the plug-in's latency as Ardour
-- sees it) once its start-up has restored the rack, waits for the file "go" in the session
-- folder, prints "latency N" again, saves the session, closes it and prints "closed".
local folder, uri = arg[1], arg[2]
local startupSeconds = 6
local goSeconds = 30

local function sleep (seconds)
    for _ = 1, seconds * 10 do ARDOUR.LuaAPI.usleep (100000) end
end

local function exists (path)
    local file = io.open (path, "r")
    if file then file:close () end
    return file ~= nil
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "the dummy backend did not start")

for info in ARDOUR.LuaAPI.list_plugins ():iter () do
    if info.type == ARDOUR.PluginType.LV2 and info.unique_id == uri then print ("category " .. info.category) end
end
io.stdout:flush ()

local session = create_session (folder, "headless", 48000)
assert (session, "no session")

local tracks = session:new_audio_track (2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "no plug-in " .. uri)
tracks:front ():add_processor_by_index (plugin, 0, nil, true)
print ("added")
io.stdout:flush ()

sleep (startupSeconds)
print ("latency " .. plugin:signal_latency ())
io.stdout:flush ()

for _ = 1, goSeconds * 10 do
    if exists (folder .. "/go") then break end
    ARDOUR.LuaAPI.usleep (100000)
end

sleep (1)
print ("latency " .. plugin:signal_latency ())
session:save_state ("", false, false, false, false, false)
close_session ()
print ("closed")
