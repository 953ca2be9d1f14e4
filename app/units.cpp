#include "app/units.h"

#include "bitmap/bitmap.h"
#include "formats/picture_units.h"
#include "platform/gdi/metafiles/metafile_player.h"
#include "ui/application.h"

void InitializeUnits() {
    RegisterEnhMetaFilePlayer();
    InitializePictureUnits();
    // Bitmap canvases keep a memory DC only while a message is being handled.
    if (Application)
        Application->SetAfterMessageHook([] { FreeMemoryContexts(); });
}

void FinalizeUnits() {
    FinalizePictureUnits();
}
