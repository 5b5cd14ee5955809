// The program's general exception: a printf-style message of at most 254 characters, thrown by value.
#pragma once

#include <cstdarg>
#include <cstdio>

class VelkorException {
  public:
    VelkorException(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(message, sizeof(message) - 1, format, ap);
        va_end(ap);
        message[sizeof(message) - 1] = 0;
    }
    virtual ~VelkorException() {}
    const char *getErrorMessage() const { return message; }

  private:
    char message[256];
};
