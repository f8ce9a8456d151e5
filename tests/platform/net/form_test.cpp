// Form bodies: how names and values are encoded, and that a real server reads back exactly the
// fields that were sent, in their order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/curl_transport.h"
#include "platform/net/form.h"
#include "tests/platform/net/loopback_server.h"

namespace {

using engine::Form;
using engine::FormEncode;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Letters, digits and - . _ ~ stay as they are, a space becomes a plus, and other bytes become %
// and two capital hex digits. Encoding goes byte by byte, so a multi-byte character gives several
// escapes and invalid UTF-8 is not an error.
TEST(FormEncode, EncodesEachByteByTheFormRules) {
  struct Case {
    // A std::string rather than a C string, so the case with a zero byte keeps all three of its
    // bytes.
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b  c", "a+b++c"},
      {"1+1", "1%2B1"},
      {"a&b=c", "a%26b%3Dc"},
      {"?#/%:;@,$", "%3F%23%2F%25%3A%3B%40%2C%24"},
      {"*'()!", "%2A%27%28%29%21"},
      {"[]{}|\\^`\"<>", "%5B%5D%7B%7D%7C%5C%5E%60%22%3C%3E"},
      {"\r\n\t", "%0D%0A%09"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F", "%7F"},
      {"\xC3\xA9", "%C3%A9"},              // é
      {"\xE2\x82\xAC", "%E2%82%AC"},       // €
      {"\xF0\x9F\x8E\xAE", "%F0%9F%8E%AE"},  // a four-byte sequence
      {"\xFF\x80", "%FF%80"},              // bytes that are not UTF-8 at all
  };
  for (const Case& c : cases) EXPECT_EQ(FormEncode(c.text), c.encoded) << "text: " << testing::PrintToString(c.text);
}

// Every byte value, alone and amid others, against the rule written out once more.
TEST(FormEncode, EncodesEveryByteValue) {
  // Takes an unsigned char because a plain char may be negative from 0x80 up, and the shift below
  // would then index outside kHex.
  const auto rule = [](unsigned char c) -> std::string {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      return std::string(1, static_cast<char>(c));
    if (c == ' ') return "+";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // For 0xC3 the high half is 12 and the low half 3, which gives "%C3".
    return std::string{'%', kHex[c >> 4], kHex[c & 0x0F]};
  };
  std::string all;
  std::string allEncoded;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_EQ(FormEncode(std::string(1, static_cast<char>(byte))), rule(byte)) << "byte " << c;
    all += static_cast<char>(byte);
    // The plain x after each byte shows that an escape neither swallows nor changes what follows
    // it.
    all += 'x';
    allEncoded += rule(byte) + "x";
  }
  EXPECT_EQ(FormEncode(all), allEncoded);
}

TEST(Form, JoinsFieldsInTheOrderAdded) {
  struct Case {
    const char* what;
    // A list of pairs rather than a map, which would sort the names and merge the repeated ones.
    Pairs fields;
    std::string body;
  };
  const Case cases[] = {
      {"no fields", {}, ""},
      {"one field", {{"a", "1"}}, "a=1"},
      {"order kept, not sorted", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
      {"empty values", {{"a", ""}, {"b", ""}}, "a=&b="},
      {"repeated names", {{"x", "1"}, {"x", "2"}, {"y", "3"}, {"x", "4"}}, "x=1&x=2&y=3&x=4"},
      {"separators inside names and values", {{"k&=", "v=&v"}, {"a b", "c+d"}}, "k%26%3D=v%3D%26v&a+b=c%2Bd"},
  };
  for (const Case& c : cases) {
    Form form;
    for (const auto& [name, value] : c.fields) form.Add(name, value);
    EXPECT_EQ(form.UrlEncoded(), c.body) << c.what;
    // The size counts fields, not distinct names: the repeated names case has 4.
    EXPECT_EQ(form.size(), c.fields.size()) << c.what;
  }
}

TEST(Form, FindGivesTheFirstFieldOfAName) {
  Form form;
  form.Add("x", "first").Add("y", "other").Add("x", "second");
  ASSERT_NE(form.Find("x"), nullptr);
  EXPECT_EQ(*form.Find("x"), "first");
  // Names match by exact case, and a name that isn't there gives null, so callers must check
  // before reading the value.
  EXPECT_EQ(form.Find("X"), nullptr);
  EXPECT_EQ(form.Find(""), nullptr);
}

TEST(Form, ServerParsesBackExactlyTheFieldsSent) {
  net_test::LoopbackServer server;
  ASSERT_TRUE(server.Start());
  engine::CurlTransport transport;

  // The server answers with the value of n, hence "answer-7" below. The other fields hold bytes
  // that have a meaning in a form body, or that must be escaped to survive.
  const Pairs sent = {
      {"n", "7"},
      {"name", "Zo\xC3\xAB \xC3\x9Cnal"},
      {"query", "a&b=c"},
      {"sum", "1+1 = 2"},
      {"empty", ""},
      {"tag", "one"},
      {"tag", "two"},
      {"path", "/a?b#c%20"},
      {"emoji", "\xF0\x9F\x8E\xAE"},
      {"lines", "first\r\nsecond"},
      {"a&name=odd", "value"},
  };
  Form form;
  for (const auto& [name, value] : sent) form.Add(name, value);

  auto call = transport.Post(server.Url("/form"), form, {});
  ASSERT_TRUE(net_test::DriveUntilDone(transport, call));
  ASSERT_EQ(call->result().error, "");
  EXPECT_EQ(call->result().status, 200);
  EXPECT_EQ(call->result().body, "answer-7");

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  const net_test::ReceivedRequest& r = received[0];
  EXPECT_EQ(r.body, form.UrlEncoded());

  // The server's own parse keeps the values of one name in order but sorts the names...
  const std::multimap<std::string, std::string> expected(sent.begin(), sent.end());
  EXPECT_EQ(r.params, expected);
  // ...so the order of the whole body is read back pair by pair with the server's decoder.
  Pairs decoded;
  std::size_t start = 0;
  // After the last pair, start is one past the size, which ends the loop: for "a=1&b=" it goes 0,
  // 4, 7. With <= a stray & at the end would still give an empty extra pair and fail the
  // comparison.
  while (start <= r.body.size()) {
    std::size_t end = r.body.find('&', start);
    if (end == std::string::npos) end = r.body.size();
    const std::string pair = r.body.substr(start, end - start);
    // The first raw = is the separator, since one inside a name arrives as %3D.
    const std::size_t eq = pair.find('=');
    // Decoding comes after the splitting; otherwise an escaped & or = would be taken for a
    // separator. The true turns a plus back into a space.
    decoded.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                         eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
    start = end + 1;
  }
  EXPECT_EQ(decoded, sent);
}

}  // namespace
