function OnNote (c, p, v) Note (c, p + 12, v) end
