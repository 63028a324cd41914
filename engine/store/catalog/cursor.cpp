#include "engine/store/catalog/cursor.h"

#include "engine/store/catalog/lent_stream.h"
#include "engine/store/remote/packets.h"

namespace orvex {
namespace {

constexpr Site close_site{49};
constexpr Site delete_site{50};
constexpr Site prepare_site{54};
constexpr Site open_site{57};
constexpr Site reopen_site{59};
constexpr Site area_site{64};
constexpr Site position_site{65};
constexpr Site move_site{885};

// Sizes as clients and servers report them to each other.
constexpr std::size_t header_area_size = 528;
constexpr std::size_t field_entry_size = 20;

constexpr std::uint8_t first_format_with_status = 5;

std::size_t header_room(const ZRBOOK& book, CursorFlags flags) {
  const bool keeps_old_header =
      book.access.has(BookAccess::maintain_tree) && !flags.has(CursorFlag::read_only);
  return header_area_size * (keeps_old_header ? 2 : 1);
}

std::size_t field_room(const ZRCATINFO& info, CursorFlags flags) {
  return info.most_fields * field_entry_size * (flags.has(CursorFlag::double_fields) ? 2 : 1) +
         info.most_record_data * (flags.has(CursorFlag::second_values) ? 2 : 1);
}

Error check_settings(const ZRBOOK& book, const ZRCATH& wanted) {
  const CursorFlags flags = wanted.flags;
  if (wanted.required.has_any(wanted.excluded) ||
      (flags.has(CursorFlag::read_only) &&
       flags.has_any(CursorFlag::write | CursorFlag::double_fields))) {
    return Error::bad_argument;
  }
  const std::uint8_t format = book.is_set() ? book.lowest_format : book.info().format;
  if (flags.has(CursorFlag::status_only) && format < first_format_with_status &&
      book.flags.has(BookFlag::has_documents)) {
    return Error::catalog_too_old;
  }
  if (flags.has(CursorFlag::second_values) && book.is_set()) return Error::not_for_sets;
  const bool may_write = flags.has(CursorFlag::read_only) || book.mode.has(BookMode::write);
  return may_write ? Error::none : Error::no_access;
}

int receive_remote_cursor(ZRCATH& cursor, int status) {
  return status < 0 ? -1 : zrnscanf(cursor.api, cursor.connection, "4", cursor.remote_cursor);
}

// Readies a cursor whose settings are made; with a remote cursor, the server's is reused.
int start(ZRCATH& cursor, ZRBOOK& book) {
  if (!book.is_remote() && !book.catalog->is_open() && zrccopnf(book, 1) != 0) return -1;
  const bool reused = cursor.connection != nullptr;
  cursor.connection = book.connection;
  cursor.current = book.is_set() ? 1 : 0;
  cursor.buffer_size = std::max(cursor.buffer_size, zrcspfix(book, cursor.flags));
  cursor.has_area = !cursor.flags.has(CursorFlag::callers_area);
  if (!cursor.has_area) {
    cursor.value_room = book.is_set() ? book.catalog_buffer_size - header_area_size
                                      : field_room(book.info(), cursor.flags);
  }
  if (!book.is_remote()) return 0;
  const CursorFlags sent = cursor.flags.without(CursorFlag::callers_area);
  return receive_remote_cursor(
      cursor, reused ? ask_server(cursor.api, book.connection, "224iii", Request::reopen_cursor,
                                  book.server_handle, cursor.remote_cursor, cursor.required,
                                  cursor.excluded, sent)
                     : ask_server(cursor.api, book.connection, "22iii", Request::open_cursor,
                                  book.server_handle, cursor.required, cursor.excluded, sent));
}

// One move through the records of a collection, or of a set's members in turn.
class Walk {
 public:
  Walk(const ZRCATH& cursor, ZRBOOK& book, MoveMode mode)
      : cursor_(cursor), book_(book), mode_(mode), in_set_(book.is_set()) {}

  int run(RecordId from, StatusBits& status);
  RecordId reached() const {
    if (!in_set_) return id_;
    return static_cast<RecordId>(static_cast<std::uint32_t>(id_) << book_.hash_bits | member_);
  }

 private:
  bool restarts() const { return mode_.has(Move::restart); }
  // A restart names the end that it starts from, and goes the other way.
  bool backward() const { return mode_.has(Move::previous) != restarts(); }
  int ended() const { return fail(book_.api, Error::end_of_data, move_site); }
  int enter_member();
  int advance(MoveMode step);

  const ZRCATH& cursor_;
  ZRBOOK& book_;
  MoveMode mode_;
  bool in_set_;
  RecordId id_ = 0;
  int member_ = 1;
};

int Walk::enter_member() {
  if (!in_set_) return 0;
  if (member_ == 0 || member_ > book_.member_count) return ended();
  const bool is_open = member_ == book_.open_member && book_.catalog->is_open();
  return is_open ? 0 : zrmreopn(book_, member_);
}

int Walk::advance(MoveMode step) {
  for (;;) {
    const int result = zrcvsw(*book_.catalog).step(id_, step);
    if (result <= 0) return result;
    if (!in_set_ || member_ == (backward() ? 1 : book_.member_count)) return ended();
    member_ += backward() ? -1 : 1;
    if (enter_member() != 0) return -1;
    step = backward() ? move_to_last : move_to_first;
  }
}

int Walk::run(RecordId from, StatusBits& status) {
  id_ = in_set_ ? from >> book_.hash_bits : from;
  member_ = from & book_.member_mask;
  if (restarts()) member_ = backward() ? book_.member_count : 1;
  if (enter_member() != 0) return -1;

  const MoveMode onward = backward() ? Move::previous : Move::next;
  const bool stays = mode_.has(Move::to_id) || (mode_.has(Move::here_or_next) && id_ > 0);
  if (restarts()) {
    if (advance(backward() ? move_to_last : move_to_first) != 0) return -1;
  } else if (!stays && advance(onward) != 0) {
    return -1;
  }
  do {
    RecordRef record{id_};
    if (zrcvsw(*book_.catalog).get(record, mode_ & (lock_bits | Move::pass_locks)) != 0) {
      if (zregerr(book_.api) == Error::end_of_data && !mode_.has(Move::to_id)) continue;
      return -1;
    }
    status = record.status;
    if (zrcxstrm(cursor_, status) == 0) return 0;
    // A record that is passed over must be one that a writer left so, or its document is lost.
    if (!is_written_status(status)) return fail(book_.api, Error::catalog_inconsistent, move_site);
    if (mode_.has(Move::to_id)) return fail(book_.api, Error::record_filtered_out, move_site);
  } while (advance(onward) == 0);
  return -1;
}

bool is_move(MoveMode mode) {
  if (mode.has(Move::previous | Move::next)) return false;
  if (!mode.has(Move::restart)) return true;
  return !mode.has(Move::to_id) && mode.has_any(Move::previous | Move::next | Move::here_or_next);
}

int close_lent_stream(ZRCATH& cursor) { return cursor.lent ? cursor.lent->close() : 0; }

// Closes and frees a cursor.
int zrcbclse(std::unique_ptr<ZRCATH> cursor) {
  ZRAPIH* api = cursor->api;
  FirstFailure steps(api);
  steps.check(close_lent_stream(*cursor) == 0);
  const auto book = zrcfixal(*cursor, close_site);
  if (!book) return -1;
  if (book->is_remote()) {
    steps.check(
        ask_server(api, book->connection, "24", Request::close_cursor, cursor->remote_cursor) >= 0);
  } else {
    steps.check(zrcvsw(*book->catalog).release() == 0);
  }
  steps.check(zrbhudec(api, cursor->collection) == 0);
  return steps.result();
}

}  // namespace

void CursorCloser::operator()(ZRCATH* cursor) const {
  const ErrorKeeper keeper(cursor->api);
  zrcbclse(std::unique_ptr<ZRCATH>(cursor));
}

CatalogCursor zrchop(ZRAPIH* api, ZRBHANDLE collection, StatusBits required, StatusBits excluded,
                     CursorFlags flags) {
  const Pinned<ZRBOOK> book(api, collection, open_site);
  if (!book) return nullptr;
  auto cursor = std::make_unique<ZRCATH>(ZRCATH{api, collection, required, excluded, flags});
  if (const Error error = check_settings(*book, *cursor); error != Error::none) {
    zreserr(api, error, open_site);
    return nullptr;
  }
  if (start(*cursor, *book) != 0 || zrbhuinc(api, collection) != 0) return nullptr;
  return CatalogCursor(cursor.release());
}

CatalogCursor zrchro(ZRAPIH* api, ZRBHANDLE collection, CatalogCursor cursor, StatusBits required,
                     StatusBits excluded, CursorFlags flags) {
  const bool reopens_files = flags.has(CursorFlag::reopen_files);
  flags.clear(CursorFlag::reopen_files);
  if (!cursor) return zrchop(api, collection, required, excluded, flags);
  const Pinned<ZRBOOK> book(api, collection, reopen_site);
  if (!book || close_lent_stream(*cursor) != 0) return nullptr;
  ZRCATH fresh{api, collection, required, excluded, flags};
  if (const Error error = check_settings(*book, fresh); error != Error::none) {
    zreserr(api, error == Error::no_access ? Error::bad_argument : error, reopen_site);
    return nullptr;
  }
  if (reopens_files && !cursor->connection && zrcvclse(*book->catalog) != 0) return nullptr;
  if (cursor->connection != book->connection || zrcspfix(*book, flags) > cursor->buffer_size) {
    if (zrchcl(api, std::move(cursor)) != 0) return nullptr;
    return zrchop(api, collection, required, excluded, flags);
  }
  fresh.buffer_size = cursor->buffer_size;
  fresh.connection = cursor->connection;
  fresh.remote_cursor = cursor->remote_cursor;
  if (start(fresh, *book) != 0 || zrbhuinc(api, collection) != 0) return nullptr;
  zrbhudec(api, cursor->collection);
  *cursor = fresh;
  return cursor;
}

int zrchcl(ZRAPIH* api, CatalogCursor cursor) {
  if (!cursor) return fail(api, Error::bad_handle, close_site);
  return zrcbclse(std::unique_ptr<ZRCATH>(cursor.release()));
}

int zrcbsget(ZRCATH& cursor, ZRBOOK& book, RecordRef& record, MoveMode mode) {
  if (!is_move(mode)) return fail(cursor.api, Error::bad_argument, move_site);
  if (!book.is_set() && !book.catalog->is_open() && zrccopnf(book, 1) != 0) return -1;
  Walk walk(cursor, book, mode);
  const int result = walk.run(mode.has(Move::to_id) ? record.id : cursor.current, record.status);
  record.id = cursor.current = walk.reached();
  return result;
}

int zrcrgi(ZRAPIH* api, ZRCATH& cursor, RecordRef& record, MoveMode mode) {
  const auto book = zrcfixal(cursor, position_site);
  if (!book) return -1;
  if (!book->is_remote()) return zrcbsget(cursor, *book, record, mode);
  if (zrnprntf(api, cursor.connection, "24iC", Request::move_cursor, cursor.remote_cursor, mode,
               mode.has(Move::to_id) ? record.id : 0) != 0 ||
      zrnscanf(api, cursor.connection, "C2", record.id, record.status) != 0) {
    return -1;
  }
  cursor.current = record.id;
  return receive_status(api, cursor.connection) < 0 ? -1 : 0;
}

// A lock that cannot be had now is asked for again, and reported, by the first write.
BulkChange::BulkChange(const ZRCATH& cursor) {
  const ErrorKeeper keeper(cursor.api);
  const auto book = zrcfixal(cursor, {});
  if (!book || !book->catalog->is_open() || !book->mode.has(BookMode::write)) return;
  if (book->catalog->shared_access || zrcdblck(*book->catalog) != 0) return;
  locked_ = book->catalog;
  tenure_ = locked_->tenure();
}

BulkChange::~BulkChange() {
  if (!locked_ || !locked_->is_current(tenure_)) return;
  const ErrorKeeper keeper(locked_->api);
  zrcdbulk(*locked_);
}

int zrcxstrm(const ZRCATH& cursor, StatusBits status) {
  return !status.has(cursor.required) || status.has_any(cursor.excluded) || status.has(free_status);
}

int zrcdel(ZRAPIH* api, ZRCATH& cursor, RecordId id) {
  const auto book = zrcfixal(cursor, delete_site);
  if (!book) return -1;
  if (book->is_remote()) return fail(api, Error::unsupported, delete_site);
  if (!book->mode.has(BookMode::write)) return fail(api, Error::no_access, delete_site);
  return zrcvsw(*book->catalog).remove(id);
}

std::size_t zrcspfix(const ZRBOOK& book, CursorFlags flags) {
  if (book.is_set() || book.is_remote()) return book.catalog_buffer_size;
  const bool headers_only = flags.has_any(CursorFlag::callers_area | CursorFlag::status_only);
  return header_room(book, flags) + (headers_only ? 0 : field_room(book.info(), flags));
}

int zrchin(ZRAPIH*, ZRCATH& cursor, ZRCREC& record, std::size_t& value_room) {
  const auto book = zrcfixal(cursor, prepare_site);
  if (!book) return -1;
  record = {};
  value_room = cursor.flags.has(CursorFlag::status_only) ? 0 : book->info().most_record_data;
  return 0;
}

int zrchsi(ZRAPIH* api, ZRCATH& cursor, bool room_granted) {
  if (!cursor.flags.has(CursorFlag::callers_area)) return fail(api, Error::bad_argument, area_site);
  cursor.has_area = room_granted;
  return 0;
}

}  // namespace orvex
