-- Counts and positions past an int: Lua's functions read them cut to 32 bits (or as 0).
list = {} for i = 1, 3000 do list[i] = '' end
text = ('x'):rep (3000)
wide = { 0/0, 1/0, -1/0, 2^31, -2^31, 2^32 + 1, -2^31 - 1, 2^53 }
function OnNote (c, p, v)
  Note (c, p, v)
  for _, x in ipairs (wide) do
    pcall (string.rep, '', x) pcall (string.rep, '', x, '')
    pcall (table.concat, list, '', x, #list) pcall (table.concat, list, '', 1, x)
    pcall (table.insert, list, x, '') pcall (table.remove, list, x)
    pcall (table.unpack, list, x, 3000) pcall (table.unpack, list, 1, x) pcall (unpack, list, x)
    pcall (string.byte, text, x, -1) pcall (string.byte, text, 1, x) pcall (tonumber, '10', x)
    pcall (collectgarbage, 'step', x) pcall (table.maxn, list)
  end
end
