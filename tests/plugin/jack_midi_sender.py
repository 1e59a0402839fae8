#!/usr/bin/python3
"""A small JACK MIDI controller for the plug-in's end-to-end checks in a JACK host: it connects its
MIDI output to the plug-in's MIDI input and sends it messages one at a time.

    jack_midi_sender.py PORT STEP...

PORT is the plug-in's MIDI input port (in jalv: CLIENT:in), waited for (10 s at most) while it
does not exist yet or refuses the connection, so the sender may start before the host. Each STEP is one of
    midi:B1,B2[,B3]   send these bytes (hexadecimal) as one MIDI message in the next block
    wait:SECONDS      let the plug-in run
    hear:PORT         from now on, listen to the MIDI output PORT (in jalv: CLIENT:out): each message
                      heard is written to standard output, as "heard B1,B2[,B3]" (hexadecimal), and
                      then the most messages heard in one cycle, as "most in a cycle N"
    cycles:start      from now on, time the server's cycles (from one call of this client's process
                      callback to the next: with the server in sync mode, a slow client lengthens
                      the cycle it runs in)
    cycles:stop       write the longest cycle since cycles:start to standard output, as
                      "longest cycle MS" (milliseconds), then the cycles longer than one and a half
                      periods (late: a plug-in that held its cycle past its period), as
                      "late cycles N of M"
Exit status 0, or 1 for an unknown step (JACK's own failures raise)."""

import sys
import threading
import time

import jack


def main():
    target = sys.argv[1]
    steps = sys.argv[2:]

    client = jack.Client("pelvanore_sender", no_start_server=True)
    midi_out = client.midi_outports.register("midi_out")

    lock = threading.Lock()
    pending = []
    heard = []
    most_in_a_cycle = [0]
    listener = None
    cycles = {"timing": False, "last": None, "longest": 0.0, "late": 0, "counted": 0}
    late_after = 1.5 * client.blocksize / client.samplerate

    @client.set_process_callback
    def process(frames):
        now = time.monotonic()
        midi_out.clear_buffer()
        with lock:
            if pending:
                midi_out.write_midi_event(0, bytes(pending.pop(0)))
            if cycles["timing"]:
                if cycles["last"] is not None:
                    cycles["longest"] = max(cycles["longest"], now - cycles["last"])
                    cycles["counted"] += 1
                    cycles["late"] += 1 if now - cycles["last"] > late_after else 0
                cycles["last"] = now

    client.activate()
    # A host that is still starting has no port yet, or refuses the connection at first.
    deadline = time.monotonic() + 10.0
    while True:
        try:
            client.connect(midi_out, target)
            break
        except jack.JackError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.02)
    time.sleep(0.2)  # the server takes the new connection into its graph

    for item in steps:
        kind, _, value = item.partition(":")
        if kind == "midi":
            with lock:
                pending.append([int(b, 16) for b in value.split(",")])
            while True:
                with lock:
                    if not pending:
                        break
                time.sleep(0.01)
        elif kind == "wait":
            time.sleep(float(value))
        elif kind == "hear":
            # A client of its own, after the plug-in in the server's order (the sender comes before).
            listener = jack.Client("pelvanore_listener", no_start_server=True)
            midi_in = listener.midi_inports.register("midi_in")

            @listener.set_process_callback
            def hear(frames):
                count = 0
                for _, data in midi_in.incoming_midi_events():
                    heard.append(bytes(data))
                    count += 1
                most_in_a_cycle[0] = max(most_in_a_cycle[0], count)

            listener.activate()
            listener.connect(value, midi_in)
            time.sleep(0.2)  # the server takes the new connection into its graph
        elif item == "cycles:start":
            with lock:
                cycles.update(timing=True, last=None, longest=0.0, late=0, counted=0)
        elif item == "cycles:stop":
            with lock:
                cycles["timing"] = False
                print("longest cycle %.1f" % (cycles["longest"] * 1000.0), flush=True)
                print("late cycles %d of %d" % (cycles["late"], cycles["counted"]), flush=True)
        else:
            print("unknown step " + item, file=sys.stderr)
            return 1

    time.sleep(0.1)  # the last message's block has passed
    client.deactivate()
    client.close()
    if listener is not None:
        listener.deactivate()
        listener.close()
    for data in heard:
        print("heard " + ",".join("%02x" % b for b in data))
    if listener is not None:
        print("most in a cycle %d" % most_in_a_cycle[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
