#pragma once
// Start-up and shutdown of every picture unit, in the order the program
// needs them: the kinds register their file formats before the registry is
// first created.

void InitializePictureUnits();
void FinalizePictureUnits();
