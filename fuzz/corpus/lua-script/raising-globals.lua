setmetatable (_G, { __index = function (t, k) error ("no " .. k) end, __newindex = function () error ("ro") end })
