| The sound DMA's tone at the table rate 49170 Hz: 112 samples a period, 439 Hz.
#include "sound_tone.inc"

    SOUND_TONE 56, 0x0043, 0
