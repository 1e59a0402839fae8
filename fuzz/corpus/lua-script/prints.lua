function OnControl () for i = 1, 350 do Print (i, nil, true, {}) end tostring = function () return {} end Print (1) end
