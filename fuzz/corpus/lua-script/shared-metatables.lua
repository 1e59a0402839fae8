-- Ways a script might reach the metatables every file and every string share.
local views = { getmetatable (io.stdout), getmetatable (''), getmetatable (io.stderr) }
for _, view in ipairs (views) do
  local _, shared = pairs (view)
  pcall (function () shared.__gc = function () while true do end end end)
  pcall (rawset, view, '__gc', function () while true do end end)
  for k, v in next, view do pcall (rawset, view, k, v) end
  pcall (setmetatable, view, {})
  pcall (function () getmetatable (view).__gc = print end)
end
do local forgotten = io.tmpfile () end
collectgarbage ()
function OnNote (c, p, v) Note (c, p, v) end
