# Writes the demo's configuration file: OUT, naming the ROM image IMAGE.
file(WRITE ${OUT}
"# Velkor demo: boots a small ROM image that prints a banner through the console trap and quits.\n"
"[GLOBAL]\n"
"EmuTOS = ${IMAGE}\n"
"\n"
"[STARTUP]\n"
"GrabMouse = No\n"
"\n"
"[LILO]\n"
"Kernel =\n"
"\n"
"[SERIAL]\n"
"Serport =\n")
