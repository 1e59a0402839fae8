function OnFrame (notes, frame, voice)
  for i, n in ipairs (notes) do
    Bend (n.channel, n.pitch, Lfo (4, n.time) * 0.2)
    AfterTouch (n.channel, n.pitch, n.velocity)
    Control (n.channel, 1, Env ({ 0.1, 127, 0.2, 0 }, n.duration))
    Print (n.f0, n.harmonics[1], frame.frameDuration)
  end
end
