#pragma once
// GlTextCache: the textures of the texts the renderer draws, one per laid-out block, kept by
// what the block shows (text, size, scale, colour, wrap width, line alignment). A text seen again
// costs a lookup; a block unused for kFramesKept frames is dropped, so a counter that changes
// every frame does not grow memory without bound. Dropped textures are kept for reuse, so the
// steady state makes no GL objects. Needs the current GL context for its whole life.
//
//   GlTextCache cache(fonts);
//   const GlTextCache::Block* block = cache.Get({text, 48, 1, color, 400, 0.5f});
//   if (block) draw a quad of block->width x block->height with block->texture;
//   cache.EndFrame();

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/window/font_set.h"

namespace engine {

struct TextBlockKey {
  std::string text;        // rich-text tags included
  float fontSize = 14;     // pixels of untagged text
  float sizeScale = 1;     // <size=N> tags give N times this
  Color color;             // untagged text's colour; alpha is applied when drawn, so leave it 1
  float wrapWidth = 0;     // pixels; below 1 no wrapping
  float lineAlign = 0;     // 0 left, 0.5 centred, 1 right
  friend bool operator==(const TextBlockKey&, const TextBlockKey&) = default;
};

class GlTextCache {
 public:
  static constexpr std::uint64_t kFramesKept = 120;
  // Beyond this many blocks the least recently used go at the end of the frame, however recent.
  static constexpr std::size_t kMaxBlocks = 1024;

  struct Block {
    unsigned texture = 0;  // GL name; premultiplied RGBA, row 0 at the top (t = 0)
    int width = 0;         // pixels
    int height = 0;        // pixels
    int lineSkip = 0;      // pixels from one baseline to the next at the base size
    int lineCount = 0;
  };

  explicit GlTextCache(FontSet& fonts) : fonts_(fonts) {}
  ~GlTextCache();
  GlTextCache(const GlTextCache&) = delete;
  GlTextCache& operator=(const GlTextCache&) = delete;

  // Null when the text shows nothing (empty, or only newlines). The pointer lasts until EndFrame.
  // `mipmapped` for a text drawn at any scale (in the world); the UI draws one texel a pixel and
  // spares the driver the mipmaps.
  [[nodiscard]] const Block* Get(const TextBlockKey& key, bool mipmapped = false);
  // Ages the blocks and drops those unused for kFramesKept frames.
  void EndFrame();

  [[nodiscard]] std::size_t BlockCount() const { return blocks_.size(); }
  // GL textures made since the cache was, reused ones not counted again.
  [[nodiscard]] std::size_t TexturesMade() const { return texturesMade_; }

 private:
  struct KeyHash {
    std::size_t operator()(const TextBlockKey& k) const;
  };
  struct Entry {
    Block block;
    std::uint64_t lastUsed = 0;
    bool empty = false;  // laid out to nothing: remembered so it is not laid out again
    bool mipmapped = false;
  };

  unsigned TakeTexture();
  static void MakeMipmaps(Entry& entry);
  void Release(Entry& entry);

  FontSet& fonts_;
  std::unordered_map<TextBlockKey, Entry, KeyHash> blocks_;
  std::vector<unsigned> spare_;
  std::uint64_t frame_ = 1;
  std::size_t texturesMade_ = 0;
};

}  // namespace engine
