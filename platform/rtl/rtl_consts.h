#pragma once
// Identifiers of the texts the runtime layer raises. The numbers are fixed; the
// texts themselves belong to the program's string table, which registers them.

enum RtlStringId : int {
    SReadError = 65400,
    SWriteError = 65401,
    SFCreateErrorEx = 65417,
    SFOpenErrorEx = 65418,
    SOSError = 65420,
    SUnkOSError = 65421,
    SAssignError = 65422,
};
