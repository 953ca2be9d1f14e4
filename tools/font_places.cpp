#include "tools/font_places.h"

#include <fontconfig/fontconfig.h>

std::vector<std::string> FontConfigurationPlaces(bool configurationFiles) {
    std::vector<std::string> places;
    // Before the toolkit starts, the configuration alone is read, not the
    // fonts: the toolkit reads both again once it starts.
    FcConfig* configuration = configurationFiles ? FcInitLoadConfig() : FcConfigGetCurrent();
    if (configuration == nullptr)
        return places;
    for (FcStrList* list : {FcConfigGetFontDirs(configuration), FcConfigGetCacheDirs(configuration),
                            configurationFiles ? FcConfigGetConfigFiles(configuration) : nullptr}) {
        if (list == nullptr)
            continue;
        while (const FcChar8* place = FcStrListNext(list))
            places.emplace_back(reinterpret_cast<const char*>(place));
        FcStrListDone(list);
    }
    if (configurationFiles)
        FcConfigDestroy(configuration);
    return places;
}
