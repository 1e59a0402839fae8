function OnNote (c, p, v) while true do pcall (function () while true do end end) end end
function OnFrame () local f; f = function () return 1 + f () end f () end
