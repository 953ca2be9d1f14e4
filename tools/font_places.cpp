/*
 * Asks fontconfig for the folder lists of its current configuration, and its own files when
 * wanted, and gathers them into one list, empty when there is no configuration.
 */
#include "tools/font_places.h"

#include <fontconfig/fontconfig.h>

std::vector<std::string> FontConfigurationPlaces(bool configurationFiles) {
    std::vector<std::string> places;
    FcConfig* configuration = FcConfigGetCurrent();
    if (configuration == nullptr)
        return places;
    for (FcStrList* list : {FcConfigGetFontDirs(configuration), FcConfigGetCacheDirs(configuration),
                            configurationFiles ? FcConfigGetConfigFiles(configuration) : nullptr}) {
        if (list == nullptr)
            continue;
        // The names belong to fontconfig, so each is copied.
        while (const FcChar8* place = FcStrListNext(list))
            places.emplace_back(reinterpret_cast<const char*>(place));
        FcStrListDone(list);
    }
    return places;
}
