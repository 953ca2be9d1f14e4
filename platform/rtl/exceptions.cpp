/*
 * Raises the silent abort and closes error box messages with a full stop.
 */
#include "platform/rtl/exceptions.h"

void Abort() {
    throw EAbort("");
}

std::string ExceptionBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}
