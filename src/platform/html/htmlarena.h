#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace tavolen {

// Storage for trivially destructible objects in blocks that never move, so
// that pointers into it stay valid while more is added. Memory comes back
// only all at once. Objects are laid out in the order they were asked for.
template <class T>
class TArena {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  explicit TArena(std::size_t blockSize = 256) : FBlockSize(blockSize) {}
  TArena(const TArena &) = delete;
  TArena &operator=(const TArena &) = delete;
  ~TArena() { Clear(); }

  void SetBlockSize(std::size_t blockSize) { FBlockSize = blockSize ? blockSize : 1; }

  // Room for `count` objects in a row, not yet constructed.
  T *Allocate(std::size_t count) {
    T *room = Reserve(count);
    Commit(room + count);
    return room;
  }

  // Room for up to `count` objects in a row; Commit() then says how far it
  // was used. Nothing else may be asked for in between.
  T *Reserve(std::size_t count) {
    if (FBlocks.empty() || FBlocks.back().Capacity - FBlocks.back().Used < count) {
      // A request larger than a block gets a block of its own size.
      const std::size_t capacity = count > FBlockSize ? count : FBlockSize;
      FBlocks.push_back({std::allocator<T>().allocate(capacity), 0, capacity});
    }
    TBlock &block = FBlocks.back();
    return block.Data + block.Used;
  }
  void Commit(T *end) {
    TBlock &block = FBlocks.back();
    block.Used = static_cast<std::size_t>(end - block.Data);
  }

  // Visits every object in the order it was allocated.
  template <class F>
  void ForEach(F &&visit) const {
    for (const TBlock &block : FBlocks)
      for (std::size_t i = 0; i < block.Used; ++i) visit(block.Data[i]);
  }

  void Clear() {
    for (const TBlock &block : FBlocks) std::allocator<T>().deallocate(block.Data, block.Capacity);
    FBlocks.clear();
  }

 private:
  struct TBlock {
    T *Data;
    std::size_t Used;
    std::size_t Capacity;
  };
  std::vector<TBlock> FBlocks;
  std::size_t FBlockSize;
};

}  // namespace tavolen
