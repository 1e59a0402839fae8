-- ardour7-lua SESSION_FOLDER PLUGIN_URI: a session on Ardour's dummy audio backend at 48 kHz with
-- one stereo track that carries the LV2 plug-in; once the plug-in's start-up has had its time it
-- prints "crashing" and crashes Ardour in Ardour's own code (its Lua API's segfault()).
local folder, uri = arg[1], arg[2]
local startupSeconds = 3

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "the dummy backend did not start")

local session = create_session (folder, "crash", 48000)
assert (session, "no session")

local tracks = session:new_audio_track (2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "no plug-in " .. uri)
tracks:front ():add_processor_by_index (plugin, 0, nil, true)

for _ = 1, startupSeconds * 10 do ARDOUR.LuaAPI.usleep (100000) end
print ("crashing")
io.stdout:flush ()
ARDOUR.LuaAPI.segfault ()
print ("still running")
