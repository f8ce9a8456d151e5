#pragma once
// A guard for JSON text from outside (server answers, stored values, request bodies): the JSON
// library parses without recursion but dumps and copies recursively, so text nested deeply enough
// overflows the stack later. Readers check the nesting first and refuse deeper text unread.

#include <cstddef>
#include <string_view>

namespace engine {

// The deepest readers accept: an object or array inside 64 levels of others is the limit.
inline constexpr int kMaxJsonDepth = 64;

// The deepest nesting of objects and arrays in `text`, counting only brackets outside strings
// (escapes inside strings honoured). It stops counting once `limit` is passed and returns
// limit + 1, so a huge input costs one pass at most. Text that is not JSON still gets a number;
// the parser judges the rest.
[[nodiscard]] constexpr int JsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, whatever it is
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '{':
      case '[':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return limit + 1;
        }
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

// True when `text` nests no deeper than `limit`.
[[nodiscard]] constexpr bool JsonDepthWithin(std::string_view text, int limit = kMaxJsonDepth) {
  return JsonNestingDepth(text, limit) <= limit;
}

static_assert(JsonNestingDepth(R"({"a":[1,{"b":"[[[["}]})") == 3);
static_assert(JsonNestingDepth(R"("\"[")") == 0);
static_assert(!JsonDepthWithin("[[[", 2));

}  // namespace engine
