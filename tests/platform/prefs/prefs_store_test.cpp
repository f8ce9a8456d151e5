// PrefsStore values: round trips of every type, typed reads, deletion, empty keys.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::LogType;
using engine::PrefsStore;
using Value = std::variant<int, float, std::string>;

// The alternative held by value stands for the stored type: Write picks the setter by it and
// ExpectHolds the getter.
struct Entry {
  std::string key;
  Value value;
};

// The size is passed in because building a string from a bare pointer stops at the first NUL:
// "k\0x" would shrink from 3 bytes to 1.
std::string Bytes(const char* data, std::size_t size) { return std::string(data, size); }

// Keys must stay distinct. The tests write the whole list before they read it back, so a repeated
// key would make the earlier entry's check fail. The keys "k", "k\0" and "k\0x" differ only from
// the NUL on, so a store that cuts keys there would mix them up.
std::vector<Entry> EdgeEntries() {
  return {
      {"zero", 0},
      {"int max", INT_MAX},
      {"int min", INT_MIN},
      {"minus one", -1},
      {"two as float", 2.0f},
      {"negative zero", -0.0f},
      {"float max", FLT_MAX},
      {"float lowest", -FLT_MAX},
      {"float min normal", FLT_MIN},
      {"float denormal", std::numeric_limits<float>::denorm_min()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"minus infinity", -std::numeric_limits<float>::infinity()},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
      {"tenth", 0.1f},
      {"empty string", std::string()},
      {"unicode", std::string("h\xC3\xA9llo \xE2\x80\x94 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8E\xAE")},
      {"string with nul", Bytes("a\0b\0", 4)},
      {"long string", std::string(100000, 'x')},
      {"quoted string", std::string("it's \"quoted\"")},
      {"it's a \"key\"", 7},
      {"'); DROP TABLE prefs; --", std::string("still here")},
      {Bytes("k\0", 2), 1},
      {Bytes("k\0x", 3), 2},
      {"k", 3},
      {"\xE9\x8D\xB5 \xF0\x9F\x94\x91", 4.5f},
      {std::string(4096, 'K'), std::string("long key")},
  };
}

// Exact for floats: compares bits, so -0.0 is not 0.0; any NaN matches NaN.
void ExpectHolds(const PrefsStore& store, const Entry& entry) {
  // The key is cut to 40 bytes so that the 4096-byte one does not flood the output; the size still
  // tells which entry failed.
  SCOPED_TRACE("key of " + std::to_string(entry.key.size()) + " bytes: " + entry.key.substr(0, 40));
  // A failed ASSERT leaves only this function, so the caller's loop goes on with the next entry.
  ASSERT_TRUE(store.HasKey(entry.key));
  if (const int* n = std::get_if<int>(&entry.value)) {
    // The default must differ from the expected value, or a lost entry would pass. An entry that
    // holds 12345 is therefore read with 54321.
    EXPECT_EQ(store.GetInt(entry.key, *n == 12345 ? 54321 : 12345), *n);
  } else if (const float* f = std::get_if<float>(&entry.value)) {
    const float read = store.GetFloat(entry.key, 12345.0f);
    // NaN is unequal to itself and can come in several bit patterns, so it is tested by kind
    // before the bit comparison.
    if (std::isnan(*f)) {
      EXPECT_TRUE(std::isnan(read)) << read;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(*f)) << read << " vs " << *f;
    }
  } else {
    const std::string& s = std::get<std::string>(entry.value);
    // Comparing std::string covers the length too, so the value "a\0b\0" has to come back with all
    // 4 bytes.
    EXPECT_EQ(store.GetString(entry.key, "<default>"), s);
  }
}

// The last branch takes whatever is neither int nor float as a string. A fourth alternative in
// Value would make std::get throw here until it gets a branch of its own, and ExpectHolds needs
// the same one.
void Write(PrefsStore& store, const Entry& entry) {
  if (const int* n = std::get_if<int>(&entry.value)) {
    store.SetInt(entry.key, *n);
  } else if (const float* f = std::get_if<float>(&entry.value)) {
    store.SetFloat(entry.key, *f);
  } else {
    store.SetString(entry.key, std::get<std::string>(entry.value));
  }
}

using PrefsStoreTest = prefs_test::PrefsFixture;

TEST_F(PrefsStoreTest, EdgeValuesAndKeysRoundTripBeforeAndAfterReopen) {
  const std::vector<Entry> entries = EdgeEntries();
  {
    auto store = OpenDb();
    ASSERT_TRUE(store->IsPersistent());
    EXPECT_EQ(store->Path(), DbPath());
    for (const Entry& e : entries) Write(*store, e);
    // Reading starts only after the last write, so an entry overwritten by a later key is noticed.
    for (const Entry& e : entries) ExpectHolds(*store, e);
    store->Save();
  }
  auto reopened = OpenDb();
  for (const Entry& e : entries) ExpectHolds(*reopened, e);
  EXPECT_FALSE(reopened->HasKey(Bytes("k\0y", 3)));  // a NUL does not end the key
  // The streamed part is evaluated only when the check fails, and then the list has an element for
  // front() to return.
  EXPECT_TRUE(log_.Messages(LogType::Error).empty()) << log_.Messages(LogType::Error).front();
}

TEST_F(PrefsStoreTest, InMemoryStoreRoundTripsAndIsNotPersistent) {
  auto store = PrefsStore::InMemory();
  EXPECT_FALSE(store->IsPersistent());
  EXPECT_EQ(store->Path(), "");
  const std::vector<Entry> entries = EdgeEntries();
  for (const Entry& e : entries) Write(*store, e);
  for (const Entry& e : entries) ExpectHolds(*store, e);
  store->Save();
  // Stricter than the file test: log entries of any type fail this, including one caused by Save
  // on a store that has no file.
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(PrefsStoreTest, WrongTypeReadGivesTheDefault) {
  // Each value is read with the two other types; written values look alike on purpose.
  const std::vector<Entry> written = {{"int", 2}, {"float", 2.0f}, {"string", std::string("2")},
                                      {"int then float", 0}, {"float then string", 0.0f}};
  // Run on the store that did the writing and again on a reopened one, so the type has to last in
  // the file along with the value. The defaults differ from the stored values: a 2 converted to
  // 2.0f would show against -7.5f.
  auto check = [](const PrefsStore& store) {
    EXPECT_EQ(store.GetFloat("int", -7.5f), -7.5f);
    EXPECT_EQ(store.GetString("int", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("float", 77), 77);
    EXPECT_EQ(store.GetString("float", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("string", 77), 77);
    EXPECT_EQ(store.GetFloat("string", -7.5f), -7.5f);
    // A rewrite with another type replaces the type as well.
    EXPECT_EQ(store.GetInt("int then float", 77), 77);
    EXPECT_EQ(store.GetFloat("int then float"), 3.0f);
    EXPECT_EQ(store.GetFloat("float then string", -7.5f), -7.5f);
    EXPECT_EQ(store.GetString("float then string"), "3");
    // The right type still reads.
    EXPECT_EQ(store.GetInt("int"), 2);
    EXPECT_EQ(store.GetFloat("float"), 2.0f);
    EXPECT_EQ(store.GetString("string"), "2");
  };
  {
    auto store = OpenDb();
    for (const Entry& e : written) Write(*store, e);
    // These two keys already hold int 0 and float 0.0f from the loop above; check expects only the
    // second type and value to remain.
    store->SetFloat("int then float", 3.0f);
    store->SetString("float then string", "3");
    SCOPED_TRACE("before reopen");
    check(*store);
  }
  SCOPED_TRACE("after reopen");
  // The temporary store lives until the end of the full expression, so it outlasts the call to
  // check.
  check(*OpenDb());
}

// Each key ends with a value that a careless comparison takes for the previous one: -0.0f == 0.0f,
// 1 == 1.0f, and "a\0" equals "a" when cut at the NUL. A store that skips such writes as unchanged
// fails after the reopen.
TEST_F(PrefsStoreTest, RewriteWithAnEqualLookingValueIsStored) {
  {
    auto store = OpenDb();
    store->SetFloat("sign", 0.0f);
    store->SetFloat("sign", -0.0f);  // == 0.0f, yet a different value
    store->SetInt("one", 1);
    store->SetFloat("one", 1.0f);
    store->SetString("text", "a");
    store->SetString("text", "a");
    store->SetString("text", Bytes("a\0", 2));
  }
  auto store = OpenDb();
  // The default 1.0f has a clear sign bit, so a missing key fails as well as a stored +0.0f.
  EXPECT_TRUE(std::signbit(store->GetFloat("sign", 1.0f)));
  EXPECT_EQ(store->GetInt("one", 77), 77);
  EXPECT_EQ(store->GetFloat("one"), 1.0f);
  EXPECT_EQ(store->GetString("text"), Bytes("a\0", 2));
}

// Save is not called in any of the blocks; changes must have reached the file by the time the
// store goes out of scope.
TEST_F(PrefsStoreTest, DeleteKeyAndDeleteAllLastAcrossReopen) {
  {
    auto store = OpenDb();
    store->SetInt("a", 1);
    store->SetFloat("b", 2.0f);
    store->SetString("c", "three");
    store->DeleteKey("b");
    // Deleting an absent key is no error, which the empty error log at the end confirms.
    store->DeleteKey("never written");
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetFloat("b", 9.0f), 9.0f);
    EXPECT_FALSE(store->HasKey("never written"));
  }
  {
    auto store = OpenDb();
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetString("c"), "three");
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("c"));
    store->SetInt("after", 5);  // the store stays usable after DeleteAll
  }
  {
    auto store = OpenDb();
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("c"));
    EXPECT_EQ(store->GetInt("after"), 5);
    store->DeleteKey("after");
    // The order has to survive into the file: if the delete were applied after this write, the
    // last read would give the default instead of 6.
    store->SetInt("after", 6);  // deleted then written again
  }
  EXPECT_EQ(OpenDb()->GetInt("after"), 6);
  EXPECT_TRUE(log_.Messages(LogType::Error).empty());
}

TEST_F(PrefsStoreTest, EmptyKeyIsRefusedByEveryCall) {
  const std::string refused = "Preferences: the key is empty";
  {
    auto store = OpenDb();
    store->SetInt("real", 1);
    store->SetInt("", 5);
    store->SetFloat("", 5.0f);
    store->SetString("", "five");
    EXPECT_EQ(store->GetInt("", 9), 9);
    EXPECT_EQ(store->GetFloat("", 9.0f), 9.0f);
    EXPECT_EQ(store->GetString("", "nine"), "nine");
    EXPECT_FALSE(store->HasKey(""));
    store->DeleteKey("");
    // Three setters, three getters, HasKey and DeleteKey: 3 + 3 + 1 + 1 = 8 refusals, one message
    // for each call.
    EXPECT_EQ(log_.Count(LogType::Error, refused), 8u);
    EXPECT_EQ(store->GetInt("real"), 1);
  }
  // Nothing but the real key reached the file.
  sqlite3* db = nullptr;
  // Opened directly, past the store, once the block above has let go of it. Read-only mode does
  // not create a missing file, so the open itself fails if nothing was written.
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &count, nullptr), SQLITE_OK);
  // count(*) without grouping yields one row even for an empty table, so a row is expected
  // whatever the count.
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1);
  // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
  sqlite3_finalize(count);
  sqlite3_close(db);

  auto memory = PrefsStore::InMemory();
  memory->SetInt("", 5);
  EXPECT_FALSE(memory->HasKey(""));
  // The log was not cleared, so SetInt and HasKey on the memory store raise the count from 8 to
  // 10.
  EXPECT_EQ(log_.Count(LogType::Error, refused), 10u);
}

}  // namespace
