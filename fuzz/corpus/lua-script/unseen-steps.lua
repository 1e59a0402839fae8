-- Steps the instruction count does not see, without end: two equal long strings compared (also
-- through rawequal), next over a large table emptied at load, a missing key among colliding
-- number keys. Offline the block's processor time stops them, in live play its share of time.
a = ('x'):rep (1e6) b = a:sub (1)
e = {} for i = 1, 2^14 do e[i + 0.5] = i end for k in pairs (e) do e[k] = nil end
h = {} for i = 0, 2000 do h[2^52 + i * 2^32 + (2^31 - i) - 1] = i end
missing = 2^52 + 4001 * 2^32 + (2^31 - 4001) - 1
function OnNote (c, p, v)
  Note (c, p, v)
  if v > 0 then while true do local r = a == b end end
  while true do local r = rawequal (a, b) end
end
function OnControl (c, n, v) while true do local r = next (e) end end
function OnFrame () while true do local r = h[missing] end end
