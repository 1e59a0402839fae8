-- ardour7-lua SESSION_FOLDER NAME FORMAT PLUGIN: makes a session for Ardour's window, on the JACK
-- server JACK_DEFAULT_SERVER names (so that the window opens it on the same engine, without a
-- word), with one stereo audio track that carries the plug-in (FORMAT "VST3" with the plug-in's
-- name, "LV2" with its URI), saves it under NAME and closes it; prints "made".
local folder, name, format, plugin = arg[1], arg[2], arg[3], arg[4]

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start () == 0, "the JACK backend did not start")

local kind, id = ARDOUR.PluginType.LV2, plugin
if format == "VST3" then
    kind, id = ARDOUR.PluginType.VST3, nil
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == kind and info.name == plugin then id = info.unique_id end
    end
    assert (id, "Ardour lists no VST3 plug-in " .. plugin)
end

local session = create_session (folder, name, 48000)
assert (session, "no session")
local tracks = session:new_audio_track (2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local processor = ARDOUR.LuaAPI.new_plugin (session, id, kind, "")
assert (not processor:isnil (), "no plug-in " .. id)
tracks:front ():add_processor_by_index (processor, 0, nil, true)
session:save_state ("", false, false, false, false, false)
close_session ()
print ("made")
