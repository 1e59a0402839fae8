-- ardour7-lua SESSION_FOLDER PLUGIN_URI [COUNT [END]]: a session on Ardour's dummy audio backend at
-- 48 kHz with one stereo track that carries the LV2 plug-in COUNT times (1 when not given). Once
-- the plug-in's start-up has had its time, END "segfault" (the default) prints "crashing" and
-- crashes Ardour in Ardour's own code (its Lua API's segfault()); END "end" prints "started" and
-- ends.
local folder, uri = arg[1], arg[2]
local count = tonumber (arg[3] or "1")
local ending = arg[4] or "segfault"
local startupSeconds = ending == "end" and 6 or 3 -- the whole start-up, or the controller's construction

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "the dummy backend did not start")

local session = create_session (folder, "track", 48000)
assert (session, "no session")

local tracks = session:new_audio_track (2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
for _ = 1, count do
    local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
    assert (not plugin:isnil (), "no plug-in " .. uri)
    tracks:front ():add_processor_by_index (plugin, 0, nil, true)
end

for _ = 1, startupSeconds * 10 do ARDOUR.LuaAPI.usleep (100000) end

if ending == "end" then
    print ("started")
    io.stdout:flush ()
else
    print ("crashing")
    io.stdout:flush ()
    ARDOUR.LuaAPI.segfault ()
    print ("still running")
end
