function OnNote (c, p, v)
  Note (1, 1e300, 1) Note (0/0, p, v) Note (c, p, math.huge) Note (c, p, -math.huge)
  Bend (1, 40, 1e9) Bend (c, p, 0/0) AfterTouch (c, p, 0/0) Control (1, 0/0, 1) Control (17, 7, 1)
  Note (c, "64", v) Note (c, nil, v) Note (1, 60, 100, 1)
end
