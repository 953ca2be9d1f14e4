#pragma once
// The exception family every layer raises. The message is all the user ever sees.
#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    virtual const char* ClassName() const { return "Exception"; }

  private:
    std::string FMessage;
};

#define PELORIM_EXCEPTION(Name, Base)                                                                        \
    class Name : public Base {                                                                               \
      public:                                                                                                \
        using Base::Base;                                                                                    \
        const char* ClassName() const override { return #Name; }                                             \
    }

// Silent: the application object never shows it.
PELORIM_EXCEPTION(EAbort, Exception);
PELORIM_EXCEPTION(EOutOfMemory, Exception);
PELORIM_EXCEPTION(EOutOfResources, EOutOfMemory);
PELORIM_EXCEPTION(EStreamError, Exception);
PELORIM_EXCEPTION(EFOpenError, EStreamError);
PELORIM_EXCEPTION(EFCreateError, EStreamError);
PELORIM_EXCEPTION(EFilerError, EStreamError);
PELORIM_EXCEPTION(EReadError, EFilerError);
PELORIM_EXCEPTION(EWriteError, EFilerError);
PELORIM_EXCEPTION(EConvertError, Exception);
PELORIM_EXCEPTION(EResNotFound, Exception);
PELORIM_EXCEPTION(EInvalidOperation, Exception);

class EOSError : public Exception {
  public:
    EOSError(std::string message, unsigned errorCode)
        : Exception(std::move(message)), FErrorCode(errorCode) {}
    unsigned ErrorCode() const { return FErrorCode; }
    const char* ClassName() const override { return "EOSError"; }

  private:
    unsigned FErrorCode;
};

// The text an error box shows for a message: a full stop is added unless the
// message is empty or ends in a character at or below the full stop. The
// bytes compare unsigned, so a message ending in a non-ASCII letter (the last
// byte of its UTF-8 form is above 0x7F) gets its full stop too.
std::string ExceptionBoxText(const std::string& message);

// Raises EAbort with an empty message.
[[noreturn]] void Abort();
