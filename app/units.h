#pragma once
// Start-up and shutdown of the picture kinds, around the program's own code.

// Registers the metafile player and the picture kinds (the registry is
// complete before any window exists) and gives the bitmap canvases back after every message.
void InitializeUnits();
// Unregisters the picture kinds and frees the registry.
void FinalizeUnits();
