/*
 * Checks the form body decoder and the small validators for values found in such bodies. Parse
 * either yields the fields in body order or fails with a fixed message, and Find and All read the
 * result. ParseInteger, IsDecimal and IsBatchId work on plain text and need no form. Most tests
 * run a table of inputs through one loop and print the offending input on failure.
 */
#include "apps/tracker/form_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(FormFields, DecodesWellFormedBodies) {
  const struct {
    const char* body;
    Fields fields;
  } cases[] = {
      {"", {}},
      {"a=1", {{"a", "1"}}},
      {"a=1&b=two", {{"a", "1"}, {"b", "two"}}},
      {"name=", {{"name", ""}}},
      {"flag", {{"flag", ""}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"text=hello+world%21", {{"text", "hello world!"}}},
      {"k%3Dx=v%26w", {{"k=x", "v&w"}}},  // escaped separators stay inside
      {"p=%7B%22a%22%3A1%7D", {{"p", "{\"a\":1}"}}},
      {"u=%C3%A9%e2%82%ac", {{"u", "\xC3\xA9\xE2\x82\xAC"}}},  // bytes of UTF-8, either hex case
      {"eq=a=b", {{"eq", "a=b"}}},
  };
  // Splitting comes before unescaping: "k%3Dx=v%26w" is one field named "k=x" with the value
  // "v&w". Only the first "=" separates, so "eq=a=b" has the value "a=b", and empty pieces between
  // or after "&" are skipped.
  for (const auto& c : cases) {
    std::string error;
    const auto form = tracker::FormFields::Parse(c.body, error);
    ASSERT_TRUE(form.has_value()) << c.body << ": " << error;
    // Comparing vectors of pairs checks the order of the fields as well as their content.
    EXPECT_EQ(form->All(), c.fields) << c.body;
  }
}

TEST(FormFields, RefusesMalformedBodiesWithoutQuotingThem) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"a=%", "malformed percent escape in the form"},
      {"a=%4", "malformed percent escape in the form"},
      {"a=%zz", "malformed percent escape in the form"},
      {"%G1=1", "malformed percent escape in the form"},
      {"=value", "form field without a name"},
      {"a=1&=2", "form field without a name"},
      {"secretKey=x&secretKey=y", "a field name appears more than once"},
      {"a=1&b=2&a=1", "a field name appears more than once"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(tracker::FormFields::Parse(c.body, error).has_value()) << c.body;
    // Whole messages are compared, so a field name or value such as "secretKey" leaking into the
    // text would fail the test.
    EXPECT_EQ(error, c.error) << c.body;
  }
}

TEST(FormFields, FindsByExactName) {
  std::string error;
  const auto form = tracker::FormFields::Parse("playerId=12&player=3", error);
  ASSERT_TRUE(form.has_value());
  // A missing field is a null pointer, so this must hold before the next line dereferences it.
  // "Player" and "play" below show that neither case folding nor prefixes match.
  ASSERT_NE(form->Find("playerId"), nullptr);
  EXPECT_EQ(*form->Find("playerId"), "12");
  EXPECT_EQ(form->Find("Player"), nullptr);
  EXPECT_EQ(form->Find("play"), nullptr);
}

TEST(FormFields, ManyTinyFieldsParseInLinearTime) {
  // Quadratic duplicate checks would take minutes here.
  std::string body;
  // The names all differ, so a pairwise check would need about 200000 * 199999 / 2, or 20 billion,
  // comparisons. The final "&" leaves an empty piece that must not count as a field.
  for (int i = 0; i < 200000; ++i) body += "f" + std::to_string(i) + "=&";
  std::string error;
  const auto form = tracker::FormFields::Parse(body, error);
  ASSERT_TRUE(form.has_value()) << error;
  EXPECT_EQ(form->All().size(), 200000u);
}

TEST(FormFields, IntegerAndDecimalReadersTakeOnlyPlainNumbers) {
  const struct {
    const char* text;
    std::optional<std::int64_t> integer;
    bool decimal;
  } cases[] = {
      {"0", 0, true},
      {"42", 42, true},
      {"-7", -7, true},
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", std::nullopt, true},  // too large for 64 bits, still decimal text
      {"1.5", std::nullopt, true},
      {"-0.25", std::nullopt, true},
      {"", std::nullopt, false},
      {"-", std::nullopt, false},
      {"+1", std::nullopt, false},
      {"007", std::nullopt, false},
      {" 1", std::nullopt, false},
      {"1 ", std::nullopt, false},
      {"1e3", std::nullopt, false},
      {"1.", std::nullopt, false},
      {".5", std::nullopt, false},
      {"1,5", std::nullopt, false},
      {"0x10", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The integer reader is the stricter one: each integer accepted here is also decimal text, but
    // "1.5" and 2^63, one above INT64_MAX, are decimal only.
    EXPECT_EQ(tracker::ParseInteger(c.text), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(tracker::IsDecimal(c.text), c.decimal) << '"' << c.text << '"';
  }
}

TEST(FormFields, BatchIdsArePlainNamesOfOneTo64Characters) {
  const struct {
    // A std::string carries its length, so "a\0b" arrives as three characters. As a C string it
    // would end after "a" and wrongly look like a valid id.
    std::string text;
    bool accepted;
  } cases[] = {
      {"a", true},
      {"0", true},
      {"Batch_17-x", true},
      {"3f2b8c1e-5d4a-4e6f-9a7b-0c1d2e3f4a5b", true},
      {std::string(64, 'z'), true},
      {"", false},
      {std::string(65, 'z'), false},
      {"a b", false},
      {"a.b", false},
      {"a/b", false},
      {"a+b", false},
      {"a%20b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"caf\xC3\xA9", false},  // letters beyond ASCII
      {"a;DROP", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tracker::IsBatchId(c.text), c.accepted) << '"' << c.text << '"';
}

}  // namespace
