// Numbers through pictures beside the C library's and the standard
// library's fixed-point formatting: a million Singles through the header
// picture "#######.###" and a million Doubles through the column picture
// "####.##".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "textio/pictures.h"

namespace {

using namespace tormex;

// Both value sets have this size, so one pass of a benchmark loop formats a million numbers.
constexpr std::size_t kValues = 1'000'000;

// Header values: up to seven integer digits and a few decimals.
const std::vector<Single>& singles() {
  // Built on the first call and shared by the later ones. The fixed seed makes every contender
  // format the same numbers.
  static const std::vector<Single> values = [] {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> spread(-99999.0, 999999.0);
    std::vector<Single> v(kValues);
    // Drawn as a double and then rounded to Single. The integer part has at most six digits, so
    // even -99999 with its sign leaves a place free in "#######.###".
    for (auto& x : v) x = static_cast<Single>(spread(random));
    return v;
  }();
  return values;
}

// Column values as text-to-number gives them: Doubles with a few decimals.
const std::vector<Double>& doubles() {
  static const std::vector<Double> values = [] {
    std::mt19937_64 random(2);
    std::uniform_int_distribution<long> cents(-99999, 999999);
    std::vector<Double> v(kValues);
    // Whole cents over 100 give -999.99 to 9999.99, so both ends just fill the four places before
    // the point in "####.##", the sign taking one of them.
    for (auto& x : v) x = static_cast<Double>(cents(random)) / 100.0;
    return v;
  }();
  return values;
}

template <class Number>
void throughPicture(benchmark::State& state, const std::vector<Number>& values, const char* text) {
  // Parsed once before the timed loop, so the figure covers formatting alone.
  const Picture picture = parsePicture(text);
  std::string out;
  // Room for the longest result up front; clearing the text for each number keeps it, so the loop
  // does not measure allocation.
  out.reserve(64);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Number x : values) {
      const PictureItem item = x;
      out.clear();
      formatWithPicture(out, picture, std::span<const PictureItem>(&item, 1));
      bytes += out.size();
    }
    // The byte total depends on each result, and handing it over here keeps the compiler from
    // dropping the work.
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The same through writeWithPicture to an output channel, as the writer
// and the converter use it: the channel's buffer and the file writes count.
template <class Number>
void toChannel(benchmark::State& state, const std::vector<Number>& values, const char* text) {
  // A writable array, because mkdtemp puts the directory's real name over the X's.
  char directory[] = "/tmp/pictures_bench_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // The channel is opened by a bare file name, so the working directory decides where the file
  // lands. The old one is restored before the temporary directory is removed.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  const Picture picture = parsePicture(text);
  for (auto _ : state) {
    // Opening and closing lie inside the timed loop, so each pass pays for a complete file.
    openChannel("BENCH.OUT", 1, ChannelMode::Output);
    // The qualifier is needed: a plain toChannel would find this function template instead.
    for (const Number x : values) writeWithPicture(tormex::toChannel(1), picture, PictureItem(x));
    closeChannels({1});
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(directory);
}

template <class Number>
void throughSnprintf(benchmark::State& state, const std::vector<Number>& values,
                     const char* format) {
  char buffer[64];
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Number x : values) {
      // snprintf returns the length without the closing NUL, which is what the other loops count
      // too.
      bytes += static_cast<std::size_t>(
          std::snprintf(buffer, sizeof buffer, format, static_cast<double>(x)));
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <class Number>
void throughToChars(benchmark::State& state, const std::vector<Number>& values, int decimals) {
  char buffer[64];
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Number x : values) {
      // No width and no closing NUL: 12.5 with 3 decimals gives the 6 bytes "12.500", where
      // "%11.3f" pads to 11.
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals).ptr;
      bytes += static_cast<std::size_t>(end - buffer);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The values are made while the arguments are evaluated, before any timing starts.
void SinglePicture(benchmark::State& s) { throughPicture(s, singles(), "#######.###"); }
void SingleToChannel(benchmark::State& s) { toChannel(s, singles(), "#######.###"); }
void SingleSnprintf(benchmark::State& s) { throughSnprintf(s, singles(), "%11.3f"); }
void SingleToChars(benchmark::State& s) { throughToChars(s, singles(), 3); }
void DoublePicture(benchmark::State& s) { throughPicture(s, doubles(), "####.##"); }
void DoubleToChannel(benchmark::State& s) { toChannel(s, doubles(), "####.##"); }
void DoubleSnprintf(benchmark::State& s) { throughSnprintf(s, doubles(), "%11.3f"); }
void DoubleToChars(benchmark::State& s) { throughToChars(s, doubles(), 3); }
// Width 7 with 2 decimals matches "####.##"; the "%11.3f" run above matches the Single format
// instead.
void DoubleSnprintf2(benchmark::State& s) { throughSnprintf(s, doubles(), "%7.2f"); }
void DoubleToChars2(benchmark::State& s) { throughToChars(s, doubles(), 2); }

// With a million values a pass, milliseconds per pass read directly as nanoseconds per number: 50
// ms means 50 ns each.
BENCHMARK(SinglePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleToChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(DoublePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleToChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleSnprintf2)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleToChars2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
