-- Steps the instruction count does not see, without end, in the calls off the audio thread: next
-- over a large table emptied at load in OnStart, two equal long strings compared in OnFileLoaded
-- and through rawequal in OnEnd. The call's processor time stops each, and play goes on between.
a = ('x'):rep (1e6) b = a:sub (1)
e = {} for i = 1, 2^14 do e[i + 0.5] = i end for k in pairs (e) do e[k] = nil end
function OnStart () while true do local r = next (e) end end
function OnFileLoaded (name, lines) while true do local r = a == b end end
function OnEnd () while true do local r = rawequal (a, b) end end
function OnNote (c, p, v) Note (c, p, v) end
