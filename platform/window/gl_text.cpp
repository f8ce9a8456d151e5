/*
 * Serves each text block from a map and builds it on a miss: the text is parsed into runs, laid
 * out, rasterised and uploaded to a texture. Get stamps every entry it touches with the current
 * frame number, and EndFrame uses those stamps to choose what to drop. Dropped textures pass
 * through Release into a spare list, from which TakeTexture serves later misses.
 */
#include "platform/window/gl_text.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/render/rich_text.h"
#include "platform/window/gl_text_layout.h"

namespace engine {
namespace {

// Spare textures beyond this are deleted rather than kept.
constexpr std::size_t kMaxSpareTextures = 64;

void Mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

// Covers the same fields that the key's equality compares. A field added to the key but left out
// here would still be told apart, only with more collisions.
std::size_t GlTextCache::KeyHash::operator()(const TextBlockKey& k) const {
  std::size_t seed = std::hash<std::string>{}(k.text);
  for (const float f : {k.fontSize, k.sizeScale, k.color.r, k.color.g, k.color.b, k.color.a, k.wrapWidth, k.lineAlign})
    Mix(seed, std::hash<float>{}(f));
  return seed;
}

// Release fills the spare list and deletes what does not fit, so the final call frees all the rest
// at once.
GlTextCache::~GlTextCache() {
  for (auto& [key, entry] : blocks_) Release(entry);
  if (!spare_.empty()) glDeleteTextures(static_cast<GLsizei>(spare_.size()), spare_.data());
}

// A spare texture still has its old image and filters, so the caller must set both again.
unsigned GlTextCache::TakeTexture() {
  if (!spare_.empty()) {
    const unsigned t = spare_.back();
    spare_.pop_back();
    return t;
  }
  GLuint t = 0;
  glGenTextures(1, &t);
  ++texturesMade_;
  return t;
}

// Blocks that show nothing have no texture and are skipped; zeroing the name makes a second
// release harmless.
void GlTextCache::Release(Entry& entry) {
  if (entry.block.texture == 0) return;
  if (spare_.size() < kMaxSpareTextures) {
    spare_.push_back(entry.block.texture);
  } else {
    const GLuint t = entry.block.texture;
    glDeleteTextures(1, &t);
  }
  entry.block.texture = 0;
}

void GlTextCache::MakeMipmaps(Entry& entry) {
  glBindTexture(GL_TEXTURE_2D, entry.block.texture);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  entry.mipmapped = true;
}

const GlTextCache::Block* GlTextCache::Get(const TextBlockKey& key, bool mipmapped) {
  if (key.text.empty()) return nullptr;
  if (const auto it = blocks_.find(key); it != blocks_.end()) {
    Entry& entry = it->second;
    entry.lastUsed = frame_;
    // The stamp above comes first, so a text that shows nothing also stays remembered while it is
    // asked for.
    if (entry.empty) return nullptr;
    if (mipmapped && !entry.mipmapped) MakeMipmaps(entry);
    return &entry.block;
  }
  Entry entry;
  entry.lastUsed = frame_;
  const std::vector<RichTextRun> runs = ParseRichText(key.text, key.color, key.fontSize, key.sizeScale);
  const TextLayout layout = LayoutText(fonts_, runs, key.wrapWidth, key.lineAlign);
  const std::vector<std::uint8_t> image = RasterizeText(fonts_, layout);
  if (image.empty()) {
    entry.empty = true;
    blocks_.emplace(key, entry);
    return nullptr;
  }
  Block& b = entry.block;
  b.width = layout.width;
  b.height = layout.height;
  b.lineCount = layout.lineCount;
  // The clamp keeps the rounded size within int range, and a size that is not finite becomes 0.
  const float size = std::isfinite(key.fontSize) ? std::clamp(key.fontSize, 0.0f, 100000.0f) : 0.0f;
  b.lineSkip = fonts_.Metrics(static_cast<int>(std::lround(size))).lineSkip;
  b.texture = TakeTexture();
  glBindTexture(GL_TEXTURE_2D, b.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  // Level 0 only: a reused texture's old mipmaps go unread until MakeMipmaps makes them anew.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The map holds a copy, so the mipmap flag must be set on the stored entry, not the local one.
  // Later insertions do not move map elements, so pointers given out earlier in the frame stay
  // good.
  const auto [it, inserted] = blocks_.emplace(key, entry);
  if (mipmapped) MakeMipmaps(it->second);
  return &it->second.block;
}

void GlTextCache::EndFrame() {
  for (auto it = blocks_.begin(); it != blocks_.end();) {
    // A block last used in frame 10 goes at the end of frame 130, as 130 - 10 reaches 120.
    if (frame_ - it->second.lastUsed >= kFramesKept) {
      Release(it->second);
      it = blocks_.erase(it);
    } else {
      ++it;
    }
  }
  if (blocks_.size() > kMaxBlocks) {
    std::vector<std::pair<std::uint64_t, const TextBlockKey*>> byAge;
    byAge.reserve(blocks_.size());
    for (const auto& [key, entry] : blocks_) byAge.emplace_back(entry.lastUsed, &key);
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t drop = blocks_.size() - kMaxBlocks;
    // Keys are copied because the pointers in byAge lead into map entries that the loop below
    // erases. With 1030 blocks left, the 6 oldest go.
    std::vector<TextBlockKey> doomed;
    doomed.reserve(drop);
    for (std::size_t i = 0; i < drop; ++i) doomed.push_back(*byAge[i].second);
    for (const TextBlockKey& key : doomed) {
      const auto it = blocks_.find(key);
      Release(it->second);
      blocks_.erase(it);
    }
  }
  ++frame_;
}

}  // namespace engine
