// The cost of one committed preference write, against saving the whole map as one JSON file
// (write a temporary file, rename it over the old one), the usual way phone preferences are kept.
// Both survive a kill of the process and neither calls fsync.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "benchmarks/figures.h"
#include "benchmarks/temp_dir.h"
#include "platform/prefs/prefs_store.h"

namespace {

constexpr int kKeys = 1000;
constexpr const char* kWrittenKey = "coins";

// A game's worth of settings: ints, floats and short strings; the written key is one of them.
std::string KeyName(int i) { return i == 0 ? kWrittenKey : "setting " + std::to_string(i); }

void Fill(engine::PrefsStore& store) {
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = KeyName(i);
    switch (i % 3) {
      case 0: store.SetInt(key, i * 7); break;
      case 1: store.SetFloat(key, static_cast<float>(i) * 0.5f); break;
      default: store.SetString(key, "value of " + key); break;
    }
  }
}

nlohmann::json FilledMap() {
  nlohmann::json map = nlohmann::json::object();
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = KeyName(i);
    switch (i % 3) {
      case 0: map[key] = i * 7; break;
      case 1: map[key] = static_cast<float>(i) * 0.5f; break;
      default: map[key] = "value of " + key; break;
    }
  }
  return map;
}

void BM_PrefsWrite(benchmark::State& state) {
  bench::TempDir dir("prefs-bench");
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto store = engine::PrefsStore::Open(dir.File("prefs.db"));
  if (!store->IsPersistent()) {
    state.SkipWithError("the store fell back to memory");
    return;
  }
  Fill(*store);
  int n = 0;
  for (auto _ : state) {
    store->SetInt(kWrittenKey, (n++ & 1) != 0 ? 1 : 2);  // every write changes the row
  }
  if (store->GetInt(kWrittenKey) != ((n - 1) & 1 ? 1 : 2)) state.SkipWithError("the last write is not readable");
}
BENCHMARK(BM_PrefsWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_JsonRewrite(benchmark::State& state) {
  bench::TempDir dir("prefs-bench");
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = dir.File("prefs.json");
  const std::string temporary = dir.File("prefs.json.tmp");
  nlohmann::json map = FilledMap();
  int n = 0;
  for (auto _ : state) {
    map[kWrittenKey] = (n++ & 1) != 0 ? 1 : 2;
    const std::string text = map.dump();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) {
      state.SkipWithError("close failed");
      break;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
}
BENCHMARK(BM_JsonRewrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    const double write = r.Nanos("BM_PrefsWrite/real_time");
    const double rewrite = r.Nanos("BM_JsonRewrite/real_time");
    if (write > 0) bench::Figure("prefs_write_us", write / 1000.0, "us");
    if (write > 0 && rewrite > 0) bench::Figure("prefs_write_vs_rewrite", rewrite / write, "x");
  });
}
