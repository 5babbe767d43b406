#pragma once
// Failures of the training core. Every message is UTF-8 text that the window shows as it is.

#include <stdexcept>
#include <string>

// A stream or file ended early, or held a count or length that cannot be right.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data ended before a read was complete. Readers of counted items turn it into a read error
// that names the count (see ReadItems in ByteStream.h).
class EEndOfData : public EReadError {
 public:
  using EReadError::EReadError;
};

// A stream or file could not take every byte written to it.
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened or created.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// zlib reported damaged compressed data, or failed while compressing.
class ECompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An index or count outside what the callee accepts.
class ERangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A text that is no integer (see IntConvert.h).
class EConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
