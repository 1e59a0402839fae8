function OnFileLoaded (name, lines) Note (2, tonumber (lines[0]), 80) Print (name, #lines) end
function OnNote (c, p, v) local t = debug.getregistry () for k, v in pairs (t) do if type (k) == "number" and k > 2 then t[k] = 5 end end end
