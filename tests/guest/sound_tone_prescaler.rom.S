| The sound DMA's tone at the crossbar's rate 22579200 / 512 = 44100 Hz: 100 samples a period, 441 Hz.
#include "sound_tone.inc"

    SOUND_TONE 50, 0x0040, 1
