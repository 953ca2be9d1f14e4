/*
 * Holds one graphic, replaces it as a whole and passes its change and progress reports on to the
 * holder's own listeners. A new graphic is created from a class reference, which the registry
 * finds by extension for a file and by stored class name for a stream. Both loads fill the new
 * graphic before it takes the old one's place, so a failed read keeps the previous picture. The
 * callbacks put on a graphic capture this holder, which owns the graphic.
 */
#include "picture/picture.h"

#include "picture/file_formats.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

namespace {

// The raw pointer from the factory gets an owner at once. An abstract kind has no factory and
// throws here, so callers can use the result without a null check.
std::unique_ptr<TGraphic> CreateGraphic(TGraphicClass graphicClass) {
    std::unique_ptr<TGraphic> g(graphicClass->Create());
    if (!g)
        throw EInvalidGraphic("Cannot create an abstract picture");
    return g;
}

} // namespace

std::string FileNameExtension(const std::string& fileName) {
    auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    // The full stop belongs to a folder: "a.b/c" has no extension, while "a.b/c.bmp" gives "bmp".
    if (fileName.find('/', dot) != std::string::npos)
        return {};
    return fileName.substr(dot + 1);
}

// Uses FileFormats, so a lookup does not create the registry; without one, the answer is null.
TGraphicClass FindGraphicClassOfFile(const std::string& fileName) {
    const TFileFormatsList* registry = FileFormats();
    return registry ? registry->FindExt(FileNameExtension(fileName)) : nullptr;
}

TGraphicClass GraphicClassOfFile(const std::string& fileName) {
    const TGraphicClass graphicClass = FindGraphicClassOfFile(fileName);
    if (graphicClass == nullptr)
        throw EInvalidGraphic(Format(LoadStr(SUnknownExtension), {FileNameExtension(fileName)}));
    return graphicClass;
}

TPicture::TPicture() {
    // Makes sure the registry exists, since the loading methods only look for it.
    GetFileFormats();
}

TPicture::~TPicture() = default;

void TPicture::HookProgress(TGraphic& graphic) {
    graphic.SetOnProgress([this](TPersistent* sender, TProgressStage stage, std::uint8_t pct, bool redraw,
                                 TRect& r,
                                 std::string& msg) { Progress(sender, stage, pct, redraw, r, msg); });
}

void TPicture::Hook(TGraphic& graphic) {
    graphic.SetOnChange([this](TPersistent* sender) { Changed(sender); });
    HookProgress(graphic);
}

// Does not announce anything; the caller calls Changed afterwards. A null graphic empties the
// holder.
void TPicture::Install(std::unique_ptr<TGraphic> graphic) {
    FGraphic = std::move(graphic);
    if (FGraphic)
        Hook(*FGraphic);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    LoadFromFile(fileName, [](TGraphic&) {});
}

void TPicture::LoadFromFile(const std::string& fileName, const std::function<void(TGraphic&)>& prepare) {
    // An unknown extension or an abstract kind throws here, before the held picture is touched.
    std::unique_ptr<TGraphic> graphic = CreateGraphic(GraphicClassOfFile(fileName));
    // Only progress is heard while reading: the holder announces the new picture once, after the swap.
    HookProgress(*graphic);
    graphic->LoadFromFile(fileName);
    prepare(*graphic);
    // Measured before it is taken: a kind that checks its image only when
    // first measured (an icon) fails here, with the previous picture kept,
    // instead of at every later measurement and repaint.
    graphic->Width();
    graphic->Height();
    // Attaches the change callback as well, and only now, so the explicit Changed that follows
    // finds the new graphic in place.
    Install(std::move(graphic));
    Changed(this);
}

void TPicture::SaveToFile(const std::string& fileName) {
    // With no graphic held, nothing happens and no file is created.
    if (FGraphic)
        FGraphic->SaveToFile(fileName);
}

TGraphic* TPicture::ForceType(TGraphicClass graphicClass) {
    // A graphic of a derived kind is kept as it is. Any other is discarded without conversion, so
    // its contents are lost. The returned pointer stays owned by the holder and is valid until the
    // next replacement.
    if (!FGraphic || !FGraphic->ClassType()->InheritsFrom(graphicClass)) {
        Install(CreateGraphic(graphicClass));
        Changed(this);
    }
    return FGraphic.get();
}

// The caller keeps value; the holder takes a copy. The copy is complete before the old graphic is
// released, so passing the held graphic itself works.
void TPicture::SetGraphic(TGraphic* value) {
    std::unique_ptr<TGraphic> copy;
    if (value != nullptr) {
        copy = CreateGraphic(value->ClassType());
        copy->Assign(value);
        // Hooked after Assign, so that changes raised while copying are not heard on top of the
        // one announcement below.
        Hook(*copy);
    }
    FGraphic = std::move(copy);
    try {
        Changed(this);
    } catch (...) {
        // A listener that throws leaves the holder empty; the previous graphic is already gone and
        // cannot be restored.
        FGraphic.reset();
        throw;
    }
}

void TPicture::Assign(TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
    } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
        // An empty source picture yields null here and so clears this one.
        SetGraphic(picture->Graphic());
    } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

void TPicture::AssignTo(TPersistent* dest) {
    auto* destGraphic = dynamic_cast<TGraphic*>(dest);
    // The destination must be of the held graphic's kind or of one it derives from; other cases
    // are left to the base class.
    if (FGraphic && destGraphic && FGraphic->ClassType()->InheritsFrom(destGraphic->ClassType())) {
        dest->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TPicture::DefineProperties(TFiler& filer) {
    bool hasData;
    TPersistent* ancestor = filer.Ancestor();
    if (ancestor != nullptr) {
        if (auto* ancestorPicture = dynamic_cast<TPicture*>(ancestor)) {
            TGraphic* theirs = ancestorPicture->Graphic();
            TGraphic* mine = FGraphic.get();
            // The pointer test covers two empty holders. If just one is empty, the pictures differ
            // and the data is written.
            hasData = !(mine == theirs || (mine && theirs && mine->Equals(theirs)));
        } else {
            hasData = true;
        }
    } else {
        hasData = FGraphic != nullptr;
    }
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, hasData);
}

// Reads one length byte, that many bytes of class name, then the graphic's own data. An
// unregistered name empties the holder and leaves the rest of the stream unread.
void TPicture::ReadData(TStream& stream) {
    std::uint8_t length = 0;
    stream.Read(&length, 1);
    std::string className(length, '\0');
    // A short stream leaves the rest of the name empty, as a plain read does.
    std::int64_t got = stream.Read(className.data(), length);
    className.resize(static_cast<std::size_t>(got < 0 ? 0 : got));

    TFileFormatsList* registry = FileFormats();
    TGraphicClass graphicClass = registry ? registry->FindClassName(className) : nullptr;
    std::unique_ptr<TGraphic> graphic;
    if (graphicClass != nullptr) {
        graphic = CreateGraphic(graphicClass);
        // If this throws, the held picture is still in place, because Install comes later.
        graphic->ReadData(stream);
    }
    Install(std::move(graphic));
    Changed(this);
}

void TPicture::WriteData(TStream& stream) {
    std::string className = FGraphic ? FGraphic->ClassName() : "";
    // The length is one byte, so a class name must fit in 255 characters: TBitmap is written as 7
    // and its seven letters. An empty holder writes a single zero byte.
    auto length = static_cast<std::uint8_t>(className.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(className.data(), length);
    if (FGraphic)
        FGraphic->WriteData(stream);
}

// Listeners get this holder as the sender, not the graphic that changed.
void TPicture::Changed(TPersistent*) {
    if (FOnChange)
        FOnChange(this);
    if (FNotify)
        FNotify->Changed();
}

void TPicture::Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                        TRect& r, std::string& msg) {
    if (FOnProgress)
        FOnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicClass graphicClass) {
    GetFileFormats().Add(extension, description, 0, graphicClass);
}

void TPicture::RegisterFileFormatRes(const std::string& extension, int descriptionResID,
                                     TGraphicClass graphicClass) {
    // The empty description makes the registry load the text from the resource id when it first
    // builds a filter.
    GetFileFormats().Add(extension, "", descriptionResID, graphicClass);
}

void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass) {
    // Looks for the registry without creating it, so unregistering after it was freed does
    // nothing. Kinds derived from graphicClass are removed as well.
    if (TFileFormatsList* registry = FileFormats())
        registry->Remove(graphicClass);
}
