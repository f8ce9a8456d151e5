// Chains: the tweens under one target, number id or text id, linked through their warm records
// from a head kept in the index, and the calls that walk them.

#include <algorithm>

#include "platform/tween/tween_storage.h"

namespace engine::tween_detail {

// New tweens go to the front of their chain.
void TweenStorage::Link(int chain, std::uint64_t key, std::uint32_t i) {
  std::uint32_t& head = chains[chain].FindOrAdd(key);
  warm[i].previous[chain] = kNone;
  warm[i].next[chain] = head;
  if (head != kNone) warm[head].previous[chain] = i;
  head = i;
}

void TweenStorage::Unlink(int chain, std::uint64_t key, std::uint32_t i) {
  const std::uint32_t p = warm[i].previous[chain], n = warm[i].next[chain];
  if (p != kNone) {
    warm[p].next[chain] = n;
  } else if (n != kNone) {
    chains[chain].Set(key, n);
  } else {
    chains[chain].Erase(key);
  }
  if (n != kNone) warm[n].previous[chain] = p;
}

void TweenStorage::SetTarget(std::uint32_t i, std::uint64_t key) {
  Warm& w = warm[i];
  if (w.flags & kLinkedTarget) Unlink(kTargetChain, targetKeys[i], i);
  targetKeys[i] = key;
  w.flags |= kLinkedTarget;
  Link(kTargetChain, key, i);
}

bool TweenStorage::InChain(int chain, std::uint32_t i, std::string_view id) const {
  // Text ids share a chain when their hashes collide; the text decides.
  return chain != kStringChain || textIds[i].text == id;
}

std::vector<SlotId>& TweenStorage::LeaseScratch() {
  if (scratchDepth == scratch.size()) scratch.emplace_back();
  std::vector<SlotId>& list = scratch[scratchDepth++];
  list.clear();
  return list;
}

void TweenStorage::ReturnScratch() { --scratchDepth; }

// Completes the listed tweens that are still alive when their turn comes (a completion may kill
// later ones), in list order; gives how many it completed.
int TweenStorage::FinishListed(const std::vector<SlotId>& list) {
  int count = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const SlotId t = list[k];
    if (!Alive(t)) continue;
    ++count;
    Finish(t);
  }
  return count;
}

int TweenStorage::KillChain(int chain, std::uint64_t key, std::string_view id, bool complete) {
  std::uint32_t j = chains[chain].Find(key);
  if (j == kNone) return 0;
  int count = 0;
  if (!complete) {
    // Nothing calls back, so the chain can be walked while it is taken apart.
    while (j != kNone) {
      const std::uint32_t next = warm[j].next[chain];
      if (InChain(chain, j, id)) {
        Release(j);
        ++count;
      }
      j = next;
    }
    return count;
  }
  // Completions call back, and callbacks may change any chain: take the list first, oldest first
  // (the chain holds the newest first).
  std::vector<SlotId>& list = LeaseScratch();
  for (; j != kNone; j = warm[j].next[chain])
    if (InChain(chain, j, id)) list.push_back(IdOf(j));
  std::reverse(list.begin(), list.end());
  count += FinishListed(list);
  ReturnScratch();
  return count;
}

int TweenStorage::KillEverything(bool complete) {
  int count = 0;
  if (!complete) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const std::uint32_t i = slots[k];
      if (i == kNone) continue;
      Release(i);
      ++count;
    }
    return count;
  }
  std::vector<SlotId>& list = LeaseScratch();
  for (const std::uint32_t i : slots)
    if (i != kNone) list.push_back(IdOf(i));
  count += FinishListed(list);
  ReturnScratch();
  return count;
}

int TweenStorage::PauseChain(int chain, std::uint64_t key, std::string_view id, bool pause) {
  int count = 0;
  for (std::uint32_t j = chains[chain].Find(key); j != kNone; j = warm[j].next[chain]) {
    if (!InChain(chain, j, id)) continue;
    ++count;
    if (pause) {
      Pause(j);
    } else {
      Play(j);
    }
  }
  return count;
}

int TweenStorage::CountChain(int chain, std::uint64_t key, std::string_view id, bool playingOnly) const {
  int count = 0;
  for (std::uint32_t j = chains[chain].Find(key); j != kNone; j = warm[j].next[chain])
    if (InChain(chain, j, id) && (!playingOnly || HotOf(j).state == kPlaying)) ++count;
  return count;
}

}  // namespace engine::tween_detail
