/*
 * Turns input pieces into query results or decoded characters and carries them through up to two
 * layers of buffering. LineQuery, ByteQuery and CodeDecoder take pieces cut at any byte, hold back
 * what a cut left incomplete, and write code page 936 text to a GbkSink. The sink passes it
 * straight into Output's buffer or converts it to UTF-8 on the way, and Output calls the writer
 * when it fills up or is flushed. Finish belongs after the last source, not after each one,
 * because held bytes carry over from one source to the next.
 */
#include "app/cli/filters.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lookup/gb2312.h"
#include "lookup/query.h"
#include "lookup/zone_code_table.h"
#include "os/codepage.h"
#include "os/codepage_utf8.h"

namespace quwei::cli {
namespace {

constexpr std::size_t kOutputCapacity = 4 << 20;
constexpr std::size_t kStagingCapacity = 1 << 20;
// A line longer than this is composed in pieces of an even number of bytes as it comes.
constexpr std::size_t kLinePiece = 64 << 10;

// The most that ComposeInto writes for `n` input bytes: 8 table bytes and a space per pair.
constexpr std::size_t MaxComposedSize(std::size_t n) {
  // Rounding up counts a last single byte as a pair: 5 input bytes make 3 pairs and need room for
  // 27 bytes.
  return (n + 1) / 2 * (static_cast<std::size_t>(kEntrySize) + 1);
}

class Raw final : public GbkSink {
 public:
  explicit Raw(Output& output) : output_(output) {}
  char* Reserve(std::size_t n) override { return output_.Reserve(n); }
  void Commit(std::size_t n) override { output_.Commit(n); }
  bool Flush() override { return output_.Flush(); }

 private:
  Output& output_;
};

// Keeps code page 936 text and converts it in large pieces. Everything put here is whole
// characters (result pieces, spaces, line feeds, characters of codes), so a piece converts as
// it would within the whole.
class ToUtf8 final : public GbkSink {
 public:
  explicit ToUtf8(Output& output)
      : output_(output), buffer_(new char[kStagingCapacity]), capacity_(kStagingCapacity) {}

  char* Reserve(std::size_t n) override {
    // A request above capacity_ passes this test too, so the held text is converted before the
    // buffer below is replaced and none of it is lost.
    if (size_ + n > capacity_) Drain();
    if (n > capacity_) {
      buffer_.reset(new char[n]);
      capacity_ = n;
    }
    return buffer_.get() + size_;
  }
  void Commit(std::size_t n) override { size_ += n; }
  bool Flush() override {
    Drain();
    return output_.Flush();
  }

 private:
  // Reserves for the largest growth the conversion can have and commits only the bytes it wrote.
  // Output sees the text only after this, so Flush must drain before it flushes the output.
  void Drain() {
    if (size_ == 0) return;
    char* out = output_.Reserve(kUtf8PerGbkByte * size_);
    output_.Commit(Utf8FromGbkInto({buffer_.get(), size_}, out));
    size_ = 0;
  }

  Output& output_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// Composes directly in the sink's buffer, so the result needs no copy of its own. Empty input
// writes nothing, which lets EndLine and Finish call this without a test.
void ComposeTo(GbkSink& sink, std::string_view gbk) {
  if (gbk.empty()) return;
  char* out = sink.Reserve(MaxComposedSize(gbk.size()));
  sink.Commit(ComposeInto(gbk, out));
}

}  // namespace

Output::Output(Writer writer)
    : writer_(std::move(writer)), buffer_(new char[kOutputCapacity]), capacity_(kOutputCapacity) {}

// The pointer holds only until the next Reserve or Flush, which may reuse or replace the buffer.
// Flush empties the buffer even when writing fails, so there is room for `n` bytes in either case.
char* Output::Reserve(std::size_t n) {
  if (size_ + n > capacity_) Flush();
  if (n > capacity_) {
    buffer_.reset(new char[n]);
    capacity_ = n;
  }
  return buffer_.get() + size_;
}

void Output::Commit(std::size_t n) {
  size_ += n;
}

void Output::Write(std::string_view bytes) {
  std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

bool Output::Flush() {
  if (size_ > 0 && error_.empty()) {
    std::string error;
    // An empty error_ stands for success, so a writer that fails without a message is given one;
    // otherwise the failure would go unnoticed and the next Flush would write again.
    if (!writer_({buffer_.get(), size_}, error)) error_ = error.empty() ? "write failed" : error;
  }
  size_ = 0;  // after a failure the rest is dropped: nothing more can be written anyway
  return error_.empty();
}

void GbkSink::Write(std::string_view gbk) {
  std::memcpy(Reserve(gbk.size()), gbk.data(), gbk.size());
  Commit(gbk.size());
}

std::unique_ptr<GbkSink> RawSink(Output& output) {
  return std::make_unique<Raw>(output);
}
std::unique_ptr<GbkSink> Utf8Sink(Output& output) {
  return std::make_unique<ToUtf8>(output);
}

std::string InvalidMessage(const Place& at, const char* encoding) {
  return at.source + ": not valid " + encoding + " at byte offset " + std::to_string(at.offset) +
         " (counted from 0); stopped there";
}

// ---- LineQuery

LineQuery::LineQuery(GbkSink& sink) : sink_(sink) {}

// Only the place changes. A line or a UTF-8 sequence that the previous source left open goes on
// into this one, as if the files were joined.
void LineQuery::BeginSource(const Place& start) {
  at_ = start;
}

Outcome LineQuery::Result() const {
  if (!invalidAt_) return {};
  return {2, {InvalidMessage(*invalidAt_)}};
}

// Works in three steps: complete the sequence held from the last piece, convert the rest up to the
// first sequence that is not whole, then either hold that sequence for the next piece or stop at
// it as invalid.
bool LineQuery::Take(std::string_view bytes) {
  if (invalidAt_) return false;
  const Place place = at_;
  at_.offset += bytes.size();
  std::uint64_t offset = place.offset;
  if (!pending_.empty()) {
    // Finish the sequence that the last piece cut off with the first bytes of this one.
    std::string sequence = pending_;
    std::size_t used = 0;
    for (;;) {
      bool cutShort = false;
      // Adds one byte at a time until the sequence is whole. With E4 B8 held and AD first in this
      // piece, one byte is used and 中 is complete; a byte that cannot continue the sequence makes
      // it invalid at the place where it began.
      if (ValidUtf8Prefix(sequence, &cutShort) == sequence.size()) break;
      if (!cutShort) {
        invalidAt_ = pendingPlace_;
        return false;
      }
      // The piece ran out before the sequence was whole. pendingPlace_ stays as it is, since the
      // sequence still starts where it did.
      if (used == bytes.size()) {
        pending_ = sequence;
        return true;
      }
      sequence.push_back(bytes[used++]);
    }
    pending_.clear();
    TakeGbk(GbkFromUtf8(sequence));
    bytes.remove_prefix(used);
    offset += used;
  }

  // As many bytes as the input has are enough: ASCII stays one byte, and a longer UTF-8 sequence
  // becomes at most two.
  if (gbkCapacity_ < bytes.size()) {
    gbk_.reset(new char[bytes.size()]);
    gbkCapacity_ = bytes.size();
  }
  const ConvertedBytes converted = GbkFromUtf8Into(bytes, gbk_.get());
  std::string_view gbk(gbk_.get(), converted.written);
  if (converted.read < bytes.size()) {
    const std::string_view rest = bytes.substr(converted.read);
    bool cutShort = false;
    ValidUtf8Prefix(rest, &cutShort);
    if (!cutShort) {
      // The lines before the one that holds the invalid sequence still get their results.
      const std::size_t lastLineEnd = gbk.rfind('\n');
      if (lastLineEnd != std::string_view::npos) TakeGbk(gbk.substr(0, lastLineEnd + 1));
      // The offset already includes the bytes used to finish a held sequence: a piece at 100 with
      // 1 byte used and 10 converted gives 111.
      invalidAt_ = {place.source, offset + converted.read};
      return false;
    }
    pending_.assign(rest);
    pendingPlace_ = {place.source, offset + converted.read};
  }
  TakeGbk(gbk);
  return true;
}

bool LineQuery::Finish() {
  if (!pending_.empty()) {
    invalidAt_ = pendingPlace_;  // a sequence that the end of the input cut off
    return false;
  }
  // Input that ends with a line feed leaves inLine_ false, so no extra empty result line follows
  // it.
  if (inLine_) EndLine({}, /*atLineFeed=*/false);
  return true;
}

void LineQuery::TakeGbk(std::string_view gbk) {
  while (!gbk.empty()) {
    // A plain byte search is enough, because the second byte of a code page 936 character is never
    // 0A.
    const std::size_t lineFeed = gbk.find('\n');
    if (lineFeed == std::string_view::npos) {
      Continue(gbk);
      return;
    }
    EndLine(gbk.substr(0, lineFeed), /*atLineFeed=*/true);
    gbk.remove_prefix(lineFeed + 1);
  }
}

// Composes all but the last one or two bytes of a long line, an even number of them, so that the
// pairs fall as in the whole line, and a CR at the end waits for what follows it.
void LineQuery::Continue(std::string_view gbk) {
  inLine_ = true;
  // An empty line_ means that nothing of this line has been taken yet, since at least one byte is
  // held back each time. The piece therefore starts at an even offset and can be composed without
  // a copy.
  if (line_.empty() && gbk.size() >= kLinePiece) {
    const std::size_t n = (gbk.size() - 1) & ~std::size_t{1};
    ComposeTo(sink_, gbk.substr(0, n));
    line_.assign(gbk.substr(n));
    return;
  }
  line_.append(gbk);
  if (line_.size() >= kLinePiece) {
    // 65536 bytes give 65534 to compose and 2 to keep; 65537 give 65536 and 1.
    const std::size_t n = (line_.size() - 1) & ~std::size_t{1};
    ComposeTo(sink_, std::string_view(line_).substr(0, n));
    line_.erase(0, n);
  }
}

void LineQuery::EndLine(std::string_view gbk, bool atLineFeed) {
  std::string_view rest = gbk;
  if (!line_.empty()) {
    line_.append(gbk);
    rest = line_;
  }
  // The CR may have come with an earlier piece; it is still here because Continue holds the last
  // byte back. At the end of the input a CR has no LF after it and stays part of the line.
  if (atLineFeed && !rest.empty() && rest.back() == '\r') rest.remove_suffix(1);  // CR LF
  ComposeTo(sink_, rest);
  sink_.Write("\n");
  line_.clear();
  inLine_ = false;
}

// ---- ByteQuery

bool ByteQuery::Take(std::string_view bytes) {
  // The held byte is the first half of a pair, so it must go out with the next byte before
  // anything else. Pieces of 3 and 2 bytes compose as 2, then 1+1, and hold 1 again.
  if (!odd_.empty() && !bytes.empty()) {
    odd_.push_back(bytes.front());
    ComposeTo(sink_, odd_);
    odd_.clear();
    bytes.remove_prefix(1);
  }
  const std::size_t even = bytes.size() & ~std::size_t{1};
  ComposeTo(sink_, bytes.substr(0, even));
  if (even < bytes.size()) odd_.assign(bytes.substr(even));
  return true;
}

bool ByteQuery::Finish() {
  ComposeTo(sink_, odd_);  // the last byte alone
  odd_.clear();
  return true;
}

// ---- CodeDecoder

namespace {

constexpr std::size_t kDigitsShown = 8;  // of a long run, in its message

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// std::stoul throws when there is no digit, so Check tests the run's length before it calls this.
unsigned HexValue(const std::string& digits) {
  return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

// The character's two bytes, or why there is none.
std::string CharacterOf(std::optional<ZonePosition> code, const char* notACode, std::string& gbk) {
  if (!code) return notACode;
  if (!HoldsCharacter(*code)) return "holds no character of GB 2312";
  const unsigned neima = NeimaCode(*code);
  // The high byte comes first: 1601 has the neima code B0A1 and gives the bytes B0 A1, which are
  // 啊.
  gbk = {static_cast<char>(neima >> 8), static_cast<char>(neima & 0xFF)};
  return {};
}

}  // namespace

// Line numbers start again, but an open run is kept: digits at the end of one file and the start
// of the next form one run, reported at the place where it began.
void CodeDecoder::BeginSource(const Place& start) {
  source_ = start.source;
  line_ = 1;
}

bool CodeDecoder::IsDigit(char c) const {
  return form_ == CodeForm::kQuwei ? c >= '0' && c <= '9' : IsHexDigit(c);
}

// Leaves the run without digits. In the Unicode form it opens at the "+", so "U+" with no digit
// after it still counts as a run and is reported.
void CodeDecoder::OpenRun() {
  inRun_ = true;
  runSource_ = source_;
  runLine_ = line_;
  run_.clear();
  runLength_ = 0;
}

bool CodeDecoder::Take(std::string_view bytes) {
  out_.clear();
  for (const char c : bytes) {
    if (inRun_ && IsDigit(c)) {
      if (run_.size() < kDigitsShown) run_.push_back(c);
      ++runLength_;
      continue;
    }
    // The byte that ends a run is then handled like any other below: in "U+4E2DU+6587" the second
    // U closes the first code and also prepares the next.
    if (inRun_) EndRun();
    if (form_ == CodeForm::kUnicode) {
      if (c == '+' && afterU_) {
        OpenRun();
        afterU_ = false;
        continue;
      }
      afterU_ = c == 'U' || c == 'u';
    } else if (IsDigit(c)) {
      OpenRun();
      run_.push_back(c);
      runLength_ = 1;
      lineHasBytes_ = true;
      continue;
    }
    // The run was ended above, so its character is already in out_ and lands before this line
    // feed.
    if (c == '\n') {
      out_.push_back('\n');
      ++line_;
      lineHasBytes_ = false;
    } else {
      lineHasBytes_ = true;
    }
  }
  sink_.Write(out_);
  return true;
}

bool CodeDecoder::Finish() {
  out_.clear();
  if (inRun_) EndRun();
  if (lineHasBytes_) out_.push_back('\n');
  lineHasBytes_ = false;
  sink_.Write(out_);
  return true;
}

Outcome CodeDecoder::Result() const {
  Outcome outcome;
  if (errorCount_ == 0) return outcome;
  outcome.status = 1;
  outcome.messages = errors_;
  if (errorCount_ > errors_.size()) {
    outcome.messages.push_back("and " + std::to_string(errorCount_ - errors_.size()) +
                               " more codes that are no character");
  }
  return outcome;
}

std::string CodeDecoder::Check(std::string& gbk) const {
  switch (form_) {
    case CodeForm::kQuwei:
      // Tests runLength_ and not run_.size(), because run_ stops growing at kDigitsShown.
      if (runLength_ != 4) {
        return "is not a four-digit code (" + std::to_string(runLength_) + " digits)";
      }
      return CharacterOf(FromQuwei(std::stoi(run_)),
                         "is not a zone-position code (zones and positions 01 to 94)", gbk);
    case CodeForm::kGuobiao:
    case CodeForm::kNeima:
      if (runLength_ != 4) {
        return "is not a code of four hex digits (" + std::to_string(runLength_) + " digits)";
      }
      return form_ == CodeForm::kGuobiao
                 ? CharacterOf(FromGuobiao(HexValue(run_)),
                               "is not a guobiao code (bytes 21 to 7E)", gbk)
                 : CharacterOf(FromNeima(HexValue(run_)), "is not a neima code (bytes A1 to FE)",
                               gbk);
    case CodeForm::kUnicode:
      break;
  }
  if (runLength_ < 4 || runLength_ > 6) {
    return "is not a code point (U+ and four to six hex digits)";
  }
  const unsigned codePoint = HexValue(run_);
  // Surrogates and values above 10FFFF are refused here, so the four bytes of `utf8` are enough
  // for what is left.
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return "is not a code point (U+ and four to six hex digits)";
  }
  char utf8[4];
  const char* end = utf8::WriteSequence(codePoint, utf8);
  const GbkText bytes = GbkFromUtf8({utf8, static_cast<std::size_t>(end - utf8)});
  // U+0041 gives one byte, as does a character replaced by "?", and both are refused. U+4E2D gives
  // D6 D0 and goes on to the table check.
  if (bytes.size() != 2) return "is not a character of GB 2312";
  const std::string why = CharacterOf(
      FromGbkPair(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])),
      "is not a character of GB 2312", gbk);
  return why.empty() ? why : "is not a character of GB 2312";
}

// Every failed run is counted, but messages stop at kMaxMessages so that bad input cannot fill
// memory. Nine digits 160112345 are shown as "16011234..." with their full count of 9.
void CodeDecoder::EndRun() {
  inRun_ = false;
  std::string gbk;
  const std::string problem = Check(gbk);
  if (problem.empty()) {
    out_.append(gbk);
    return;
  }
  ++errorCount_;
  if (errors_.size() < kMaxMessages) {
    std::string shown = form_ == CodeForm::kUnicode ? "U+" + run_ : run_;
    if (runLength_ > kDigitsShown) shown += "...";
    errors_.push_back(runSource_ + ":" + std::to_string(runLine_) + ": " + shown + " " + problem);
  }
}

}  // namespace quwei::cli
