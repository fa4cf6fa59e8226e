// Where the modes' code page 936 text goes: to the output as it is (--gbk), or converted to UTF-8.
// Also the one step both queries take into a sink: composing the result of whole characters.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "cli/output.h"

namespace quwei::cli {

class GbkSink {
 public:
  virtual ~GbkSink() = default;
  virtual char* Reserve(std::size_t n) = 0;
  virtual void Commit(std::size_t n) = 0;
  // Hands everything taken so far to the output and flushes it.
  virtual bool Flush() = 0;
  void Write(std::string_view gbk);
  // As Write, where the sink can take a large `gbk` without a copy.
  virtual void Send(std::string_view gbk) { Write(gbk); }
  // Text that code page 936 may not hold (a telegraph code's character): as it is to a UTF-8
  // output, after what came before it.
  virtual void WriteUtf8(std::string_view utf8) = 0;
};

std::unique_ptr<GbkSink> RawSink(Output& output);
std::unique_ptr<GbkSink> Utf8Sink(Output& output);

// Composes `gbk` into the sink: all of it `atEnd`, otherwise all but a last byte that may start
// a character with what follows (a lead byte, a CR). Returns the number of bytes composed.
std::size_t ComposeTo(GbkSink& sink, std::string_view gbk, bool atEnd);

}  // namespace quwei::cli
