/*
 * Assignment is settled by the source: Assign passes the target to the source's AssignTo, and the
 * base AssignTo raises the error naming both classes. The two filers take the same property
 * declarations in opposite directions, the writer capturing each block in memory and the reader
 * playing it back by name.
 */
#include "platform/rtl/persistent.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rtl_consts.h"
#include "platform/rtl/string_table.h"

void TPersistent::Assign(TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(Format(LoadStr(SAssignError), {std::string("nil"), std::string(ClassName())}));
}

void TPersistent::AssignTo(TPersistent* dest) {
    std::string destName = dest ? dest->ClassName() : "nil";
    throw EConvertError(Format(LoadStr(SAssignError), {std::string(ClassName()), destName}));
}

void TPersistent::DefineProperties(TFiler&) {}

void TBinaryPropertyWriter::DefineBinaryProperty(const std::string& name, ReadProc, WriteProc writeData,
                                                 bool hasData) {
    if (!hasData)
        return;
    TMemoryStream stream;
    writeData(stream);
    const auto* begin = stream.Memory();
    FProperties[name] = std::vector<std::byte>(begin, begin + stream.Size());
}

void TBinaryPropertyReader::DefineBinaryProperty(const std::string& name, ReadProc readData, WriteProc,
                                                 bool) {
    auto it = FProperties.find(name);
    // A property missing from the stored form skips readData, so the object keeps what it had.
    if (it == FProperties.end())
        return;
    TBytesStream stream(it->second);
    readData(stream);
}
