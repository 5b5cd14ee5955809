// Options for tests that start the whole machine in-process (InitAll): defaults, no mouse grab, no host
// serial line (never the host's /dev/ttyS0), the operating system from an image the test names.
#pragma once

// The guest block, default options, then the settings above; the test sets the image path itself.
void machine_test_options();
