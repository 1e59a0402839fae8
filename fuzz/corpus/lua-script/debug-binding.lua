-- Only debug.traceback is left to scripts: the rest would reach the binding's own functions.
local function try (f, ...) local ok, e = pcall (f, ...) return ok and 'ran' or e end
Print (try (debug.setupvalue, Note, 1, nil))
Print (try (debug.getupvalue, Note, 1))
Print (try (debug.getregistry))
Print (try (debug.upvaluejoin, Note, 1, Print, 1))
Print (try (debug.setuservalue, io.stdout, {}))
Print (debug.traceback ())
function OnNote (c, p, v)
  Print (try (debug.setupvalue, Note, 1, nil))
  Note (c, p, v)
end
