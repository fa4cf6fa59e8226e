// The character query on 16 MiB of GB 2312 text: ComposeResult against memcpy of its output (the
// physical limit of the job) and, on 64 KiB, against the literal composition that scans the table
// for every character. `--write-text DIR` writes the same text, in code page 936 and in UTF-8,
// for the end-to-end comparison that run.sh makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "lookup/query.h"
#include "lookup/zone_code_table.h"

namespace {

constexpr std::size_t kTextSize = 16 << 20;
constexpr std::size_t kSearchSize = 64 << 10;

// The 6,763 characters of GB 2312 zones 16 to 87: every code point but 5590 to 5594.
std::vector<std::string> Gb2312Characters() {
  std::vector<std::string> characters;
  for (int zone = quwei::lookup::kFirstZone; zone <= quwei::lookup::kLastZone; ++zone) {
    for (int position = 1; position <= quwei::lookup::kPositionsPerZone; ++position) {
      if (zone == 55 && position >= 90) continue;
      characters.push_back({static_cast<char>(0xA0 + zone), static_cast<char>(0xA0 + position)});
    }
  }
  return characters;
}

// Seeded, so every run gets the same bytes: of 100 items, 85 are characters of GB 2312 (all of
// them, each round of 6,763 in a fresh order), 12 are ASCII and 3 are line breaks (LF).
std::string MakeText(std::size_t size) {
  std::vector<std::string> characters = Gb2312Characters();
  std::mt19937 random(20240601);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string ascii = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789 ,.;:!?()-";
  std::string text;
  text.reserve(size);
  std::size_t next = characters.size();
  while (text.size() < size) {
    const std::size_t r = below(100);
    if (r < 85 && text.size() + 2 <= size) {
      if (next == characters.size()) {
        for (std::size_t i = characters.size() - 1; i > 0; --i) {
          std::swap(characters[i], characters[below(i + 1)]);
        }
        next = 0;
      }
      text += characters[next++];
    } else if (r < 97) {  // also a character that would not fit at the end
      text.push_back(ascii[below(ascii.size())]);
    } else {
      text.push_back('\n');
    }
  }
  return text;
}

const std::string& Text() {
  static const std::string text = MakeText(kTextSize);
  return text;
}

// Text to a mix: of every 100 characters, `table` are characters of the table (all of them, in
// a shuffled round), `punctuation` full-width punctuation of two bytes (zones 1 and 3: ，。、
// and the like, no entry of the table), `ascii` letters, digits, spaces and ASCII punctuation,
// and the rest line feeds. Seeded.
std::string MakeMix(std::size_t size, int table, int punctuation, int ascii) {
  std::vector<std::string> characters = Gb2312Characters();
  const std::vector<std::string> marks = {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA1\xB0",
                                          "\xA1\xB1", "\xA3\xA1", "\xA3\xBF", "\xA3\xBA",
                                          "\xA3\xBB", "\xA1\xB6", "\xA1\xB7"};
  const std::string ascii_bytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789    ,.;:!?()-";
  std::mt19937 random(20261219);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string text;
  text.reserve(size + 2);
  std::size_t next = characters.size();
  while (text.size() < size) {
    const auto r = static_cast<int>(below(100));
    if (r < table) {
      if (next == characters.size()) {
        for (std::size_t i = characters.size() - 1; i > 0; --i) {
          std::swap(characters[i], characters[below(i + 1)]);
        }
        next = 0;
      }
      text += characters[next++];
    } else if (r < table + punctuation) {
      text += marks[below(marks.size())];
    } else if (r < table + punctuation + ascii) {
      text.push_back(ascii_bytes[below(ascii_bytes.size())]);
    } else {
      text.push_back('\n');
    }
  }
  text.resize(size);  // a last character cut in two is a lead byte alone
  return text;
}

struct NamedText {
  const char* name;
  std::string text;
};

// The texts the query is measured on: the synthetic one above; prose, 88 % characters of the
// table, 11 % full-width punctuation, 1 % line feeds; and mixed Chinese and ASCII, 56 % characters
// of the table, 40 % ASCII, 2 % full-width punctuation, 2 % line feeds.
const std::vector<NamedText>& Texts() {
  static const std::vector<NamedText> texts = {
      {"synthetic", Text()},
      {"prose", MakeMix(kTextSize, 88, 11, 0)},
      {"mixed", MakeMix(kTextSize, 56, 2, 40)},
  };
  return texts;
}

struct NamedPath {
  const char* name;
  quwei::lookup::ComposePath path;
};
constexpr NamedPath kPaths[] = {{"avx2", quwei::lookup::ComposePath::Avx2},
                                {"sse2", quwei::lookup::ComposePath::Sse2},
                                {"portable", quwei::lookup::ComposePath::Portable}};

void ComposeResultOf(benchmark::State& state, const std::string& text,
                     quwei::lookup::ComposePath path) {
  quwei::lookup::ChooseComposePath(path);
  std::size_t size = 0;
  for (auto _ : state) {
    const quwei::lookup::GbkText result = quwei::lookup::ComposeResult(text);
    benchmark::DoNotOptimize(result.data());
    size = result.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["output_bytes"] = static_cast<double>(size);
}

// The same work into a buffer that stays: what is left when no memory has to be found.
void ComposeIntoOf(benchmark::State& state, const std::string& text,
                   quwei::lookup::ComposePath path) {
  quwei::lookup::ChooseComposePath(path);
  std::vector<char> out(quwei::lookup::ComposedSize(text));
  for (auto _ : state) {
    benchmark::DoNotOptimize(quwei::lookup::ComposeInto(text, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The first of ComposeResult's two passes on a large text: the size of the result.
void ComposedSizeOf(benchmark::State& state, const std::string& text,
                    quwei::lookup::ComposePath path) {
  quwei::lookup::ChooseComposePath(path);
  for (auto _ : state) benchmark::DoNotOptimize(quwei::lookup::ComposedSize(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Copying as many bytes as the result holds, between buffers that stay.
void MemcpyOf(benchmark::State& state, const std::string& text) {
  const std::string source = quwei::lookup::ComposeResult(text);
  std::vector<char> target(source.size(), 1);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.counters["output_bytes"] = static_cast<double>(source.size());
}

// Copying them into a new text, as ComposeResult must write into one: the allocation and the
// kernel's fresh pages included.
void CopyIntoNewTextOf(benchmark::State& state, const std::string& text) {
  const std::string source = quwei::lookup::ComposeResult(text);
  for (auto _ : state) {
    const std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

quwei::lookup::ComposePath g_best =
    quwei::lookup::ComposePath::Portable;  // the path a program takes

void BM_ComposeResult64KiB(benchmark::State& state) {
  quwei::lookup::ChooseComposePath(g_best);
  const std::string text = Text().substr(0, kSearchSize);
  for (auto _ : state) {
    const quwei::lookup::GbkText result = quwei::lookup::ComposeResult(text);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ComposeResultBySearch64KiB(benchmark::State& state) {
  const std::string text = Text().substr(0, kSearchSize);
  for (auto _ : state) {
    const quwei::lookup::GbkText result = quwei::lookup::ComposeResultBySearch(text);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Named BM_<what>/<text>[/<path>], for every text and every path this machine has.
void RegisterAll() {
  g_best = quwei::lookup::ChosenComposePath();
  for (const NamedText& t : Texts()) {
    const std::string& text = t.text;
    const std::string name = t.name;
    benchmark::RegisterBenchmark(("BM_Memcpy/" + name).c_str(), MemcpyOf, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_CopyIntoNewText/" + name).c_str(), CopyIntoNewTextOf, text)
        ->Unit(benchmark::kMillisecond);
    for (const NamedPath& p : kPaths) {
      if (!quwei::lookup::ComposePathAvailable(p.path)) continue;
      const std::string suffix = "/" + name + "/" + p.name;
      benchmark::RegisterBenchmark(("BM_ComposeInto" + suffix).c_str(), ComposeIntoOf, text, p.path)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_ComposeResult" + suffix).c_str(), ComposeResultOf, text,
                                   p.path)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_ComposedSize" + suffix).c_str(), ComposedSizeOf, text,
                                   p.path)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("BM_ComposeResult64KiB", BM_ComposeResult64KiB)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ComposeResultBySearch64KiB", BM_ComposeResultBySearch64KiB)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-text") == 0) {
    const std::string dir = argv[2];
    const std::string utf8 = quwei::encoding::Utf8FromGbk(Text());
    if (!WriteFile(dir + "/text.gbk", Text()) || !WriteFile(dir + "/text.utf8", utf8)) {
      std::fprintf(stderr, "lookup_bench: cannot write the text into %s\n", dir.c_str());
      return 1;
    }
    std::printf("%zu bytes of code page 936, %zu bytes of UTF-8\n", Text().size(), utf8.size());
    return 0;
  }
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
