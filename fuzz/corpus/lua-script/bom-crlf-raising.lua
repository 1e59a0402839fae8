function OnNote (c, p, v)
  Note (c, p, v)
  error ("after the note")
end
