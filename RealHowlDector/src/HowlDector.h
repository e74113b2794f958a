// The howling detector's C interface. The audio engine adapter opens it for the raw capture
// format, hands it every raw block and closes it; one thread at a time (no lock inside).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Nothing when already open. Otherwise resets the arena and opens the detector for blocks of
// `blockLength` samples per channel (the shapes of HowlDectorShapeSupported; any other is
// answered with 0 for every block). The callers here pass mode 0.
void OpenHowlDector(int sampleRate, int blockLength, int channels, int mode);
void CloseHowlDector(void);
// 1 when howling is reported for this block, with its level class (6 to 20) in *level;
// otherwise 0 with *level = 0. Closed (or null samples): 0 and *level untouched.
int RealHowlDectorProcess(const short* samples, int* level);
// 1 for a block shape the detector reads, 0 for one it refuses.
int HowlDectorShapeSupported(int sampleRate, int blockLength, int channels);
// The level class of an analysis value: 1 below 20,000 ... 20 from 5,000,000 on.
int HowlDectorLevelClass(double value);

#ifdef __cplusplus
}
#endif
