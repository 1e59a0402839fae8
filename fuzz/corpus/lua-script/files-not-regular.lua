-- Script files are read only when they are regular files of a bounded length.
Print (loadfile ('/dev/zero'))
Print (pcall (dofile, '/dev/null'))
Print (pcall (dofile, '/proc'))
Print (pcall (require, 'no-such-module'))
Print (loadfile ('/proc/self/fd/0'))
