#pragma once

// The recorder child of the Linux build ("kelo-zq --linux-recorder", started by the
// macro editor through pkexec). It reads key events from every keyboard device under
// /dev/input (read-only, never grabbed, so typing goes on as usual) and writes one line
// per event to standard output, flushed at once: "down:NAME" for a press or an
// auto-repeat, "up:NAME" for a release, NAME as recorder_key_name() gives it. It ends
// when "q" arrives on standard input, and also when standard input closes (the parent
// went away). Returns the process exit code: 0 after "q" or end of input, 2 when no
// keyboard device can be opened, 1 when standard output is gone.
//
// Test seam: when the environment variable KELO_RECORDER_SCRIPT names a file, its
// events are used instead of the devices. One event per line, "<key> <value>": key a
// Linux key name (KEY_A) or number, value 1 press, 0 release, 2 auto-repeat; empty
// lines and lines starting with '#' are skipped. The events are reported as soon as the
// recorder runs; it then waits for "q" or the end of its input like with devices.
// (pkexec clears the environment, so the elevated child always reads the devices.)
int run_linux_recorder();
