#pragma once
// The viewer's decoder, started with the program beside its windows (so
// that the first picture does not wait for it) and stopped after them: the
// registry reads every picture file through it, a request lets the window
// repaint and close while it waits, and a decoder lost while nothing was
// asked of it is reported once in an error box.

// Starts the decoder process that lies beside the program (never one looked
// up by name), as early as the program can: it gets ready while the toolkit
// connects to the display.
void LaunchPictureDecoder();
// Launches the decoder unless it was, tells it the screen's depth and
// colours, and reads the registry's extensions through it.
void StartPictureDecoder();
// Ends the decoder; the pictures it held must be gone.
void StopPictureDecoder();
