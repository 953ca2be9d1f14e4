#include "app/units.h"

#include "app/picture_decoder.h"
#include "bitmap/bitmap.h"
#include "formats/picture_units.h"
#include "ui/application.h"

void InitializeUnits() {
    InitializePictureUnits();
    // Picture files are read in the decoder; the program's own stored
    // pictures (the About window's) are read here.
    StartPictureDecoder();
    // Bitmap canvases keep a memory DC only while a message is being handled.
    if (Application)
        Application->SetAfterMessageHook([] { FreeMemoryContexts(); });
}

void FinalizeUnits() {
    StopPictureDecoder();
    FinalizePictureUnits();
}
