// The API context: the one record per process that every engine call takes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/base/error.h"
#include "platform/bytes.h"
#include "platform/flags.h"

namespace orvex {

using platform::ByteOrder;
using platform::ByteReader;
using platform::Bytes;
using platform::bytes_of;
using platform::ByteSpan;
using platform::ByteView;
using platform::ByteWriter;
using platform::Flags;
using platform::text_of;

/// What the engine's layers keep per context, one object of each type. The context thereby owns
/// the state of layers whose types it cannot know.
class LayerStates {
 public:
  LayerStates() = default;
  LayerStates(const LayerStates&) = delete;
  LayerStates& operator=(const LayerStates&) = delete;
  /// Newest first, since a state may use those that were there when it was made.
  ~LayerStates();

  /// The state of this type, made on first use.
  template <typename State>
  State& get() {
    State* state = find<State>();
    return state ? *state : install<State>(std::make_unique<State>());
  }

  template <typename State>
  State* find() const {
    const std::size_t index = index_of<State>();
    return index < states_.size() ? static_cast<State*>(states_[index].get()) : nullptr;
  }

  /// Also how an upper layer supplies an interface that a lower one declares.
  template <typename State>
  State& install(std::type_identity_t<std::unique_ptr<State>> state) {
    State& installed = *state;
    store(index_of<State>(), std::move(state));
    return installed;
  }

  template <typename State>
  void drop() {
    if (find<State>()) store(index_of<State>(), nullptr);
  }

 private:
  template <typename State>
  static std::size_t index_of() {
    static const std::size_t index = next_index();
    return index;
  }
  static std::size_t next_index();
  void store(std::size_t index, std::shared_ptr<void> state);

  std::vector<std::shared_ptr<void>> states_;
  std::vector<std::size_t> order_made_;
};

enum class ApiFlag : std::uint32_t {
  light = 1,  ///< A small pool and no search session.
  no_search_list = 4,
  no_temporary_directory = 8,
};
AVERIN_FLAG_BITS(ApiFlag);

/// Called with the connection and 0 before an index job sends progress to a remote client.
using MessageHook = int (*)(void* connection, int);

/// What the context was started with.
struct ApiSettings {
  static constexpr std::int32_t unset = -1;

  std::int32_t search_work_area = unset;  ///< Bytes for each search.
  std::int32_t spare = unset;
  std::int32_t cache_entries = 8;  ///< Collections whose files a search session keeps open.
  MessageHook message_hook = nullptr;
  Flags<ApiFlag> flags;
  std::int32_t remote_connections = 16;
  bool opens_spill_file = false;
  bool no_locking = false;  ///< ZRNLOCK is set: every lock request succeeds at once.
};

struct ZRAPIH : ZRERR {
  ApiSettings settings;
  LayerStates state;
};

/// The context, for calls that take none.
extern ZRAPIH* zrgapih;

/// Set by a program that wants traces from indexing and its work files kept.
extern int zrdebug;

/// Plain memory for work areas.
void* zrsmpall(std::size_t size);
void zrsmpfre(void* memory);

/// An entry point that does nothing.
int zrvcdfn();

}  // namespace orvex
