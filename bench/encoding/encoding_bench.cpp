// The code page 936 conversion on 16 MiB of text (85 % characters of GB 2312, the rest ASCII and
// line breaks), both ways between code page 936 and UTF-8 and UTF-16, against memcpy of the
// output's size in the same run: quwei-cli and the toolkit edge spend their time here.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "encoding/codepage.h"

namespace {

namespace encoding = quwei::encoding;

constexpr std::size_t kTextSize = 16 << 20;

// Built on the first call and kept for the process. The fixed seed gives every run the same bytes,
// and Utf8() and Utf16() derive from this text, so all benchmarks convert the same characters.
const std::string& Gbk() {
  static const std::string text = [] {
    std::mt19937 random(20261219);
    std::string t;
    t.reserve(kTextSize);
    // Needs room for a two-byte character before each draw, so none is cut at the end; the text
    // may stop one byte short of kTextSize.
    while (t.size() + 2 <= kTextSize) {
      const unsigned r = random() % 100;
      if (r < 85) {
        // Lead bytes run from 0xB0 to 0xF7 (0xA0 + zone), trail bytes from 0xA1 to 0xFE, the 94
        // positions of a zone.
        t.push_back(static_cast<char>(0xB0 + random() % 0x48));  // zones 16 to 87
        t.push_back(static_cast<char>(0xA1 + random() % 0x5E));
      } else {
        // Of 100 draws, 85 to 96 give a letter and 97 to 99 a line feed. The shares count
        // characters, not bytes: 85 two-byte characters are 170 of every 185 bytes.
        t.push_back(r < 97 ? static_cast<char>('a' + random() % 26) : '\n');
      }
    }
    return t;
  }();
  return text;
}

const std::string& Utf8() {
  static const std::string text = encoding::Utf8FromGbk(Gbk());
  return text;
}

const std::u16string& Utf16() {
  static const std::u16string text = encoding::Utf16FromGbk(Gbk());
  return text;
}

// `in` is the bytes handled by one iteration, not by the whole run.
void Bytes(benchmark::State& state, std::size_t in) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
}

void BM_Memcpy(benchmark::State& state) {
  std::string out(Utf8().size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), Utf8().data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, out.size());
}

void BM_GbkFromUtf8Into(benchmark::State& state) {
  // Large enough because this text only shrinks: three UTF-8 bytes become two, and ASCII stays
  // one.
  std::string out(Utf8().size(), '\0');
  for (auto _ : state) benchmark::DoNotOptimize(encoding::GbkFromUtf8Into(Utf8(), out.data()));
  Bytes(state, Utf8().size());
}

void BM_Utf8FromGbkInto(benchmark::State& state) {
  std::string out(encoding::kUtf8PerGbkByte * Gbk().size(), '\0');
  for (auto _ : state) benchmark::DoNotOptimize(encoding::Utf8FromGbkInto(Gbk(), out.data()));
  Bytes(state, Gbk().size());
}

void BM_GbkFromUtf16(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encoding::GbkFromUtf16(Utf16()));
  // size() counts 16-bit units, hence the factor 2.
  Bytes(state, 2 * Utf16().size());
}

void BM_Utf16FromGbk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encoding::Utf16FromGbk(Gbk()));
  Bytes(state, Gbk().size());
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbkFromUtf8Into)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8FromGbkInto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbkFromUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16FromGbk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
