-- A collection asked for in every callback, over a heap of many tables and a weak-keyed table
-- whose keys hold each other in a chain (each pass of the final phase finds one more alive), and
-- the processor time and unpacks Lua refuses at once: the collector's work between blocks is
-- bounded, os.clock never goes back, and a refused unpack costs nothing.
keep = {} for i = 1, 20000 do keep[i] = {} end
chain = setmetatable ({}, { __mode = 'k' }) for i = 1, 2000 do chain[{}] = true end
local order = {} for k in pairs (chain) do order[#order + 1] = k end
for i = 2, #order do chain[order[i]] = order[i - 1] end root = order[#order] order = nil
list = { 1, 2, 3 }
last = os.clock ()
local function tick ()
  local now = os.clock ()
  if now < last then error ('os.clock went back') end
  last = now
end
function OnFrame () collectgarbage () tick () end
function OnNote (c, p, v)
  Note (c, p, v)
  collectgarbage ('step', 1e9) tick ()
  pcall (table.unpack, list, 1, 999999) pcall (unpack, list, 1, 2^31 - 1) pcall (table.unpack, list, 0, 999999)
end
function OnStart (info) tick () end
function OnEnd () collectgarbage () tick () end
